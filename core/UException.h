#pragma once
// The one base of every exception the system raises. Each carries an English
// message text and no code; subclasses keep the names callers catch by.
#include <exception>
#include <string>
#include <utility>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }
  // The class name, for messages such as "Cast Error" and the exception log.
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  std::string FMessage;
};

// Declares an exception class `Name` deriving from `Base` with the same
// constructor and its own class name.
#define BRINDLECAST_DECLARE_EXCEPTION(Name, Base)                       \
  class Name : public Base {                                            \
   public:                                                              \
    using Base::Base;                                                   \
    const char* ClassName() const noexcept override { return #Name; }   \
  }
