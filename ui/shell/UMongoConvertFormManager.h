#pragma once
// The form manager of the MongoDB product: query tabs.
#include <string>

#include "ui/shell/UConvertFormManager.h"

class TMongoQueryForm;

class TMongoConvertFormManager : public TConvertFormManager {
 public:
  using TConvertFormManager::TConvertFormManager;
  // A new query tab captioned name + " Query" on the destination's
  // connection; null when the window could not be made.
  TMongoQueryForm* OpenQuery(const std::string& name);
  // A query tab captioned caption + " " + query that runs the query at once.
  TMongoQueryForm* OpenQueryAndRun(const std::string& query, const std::string& caption);

 private:
  TMongoQueryForm* AddQueryForm(const std::string& caption);
};
