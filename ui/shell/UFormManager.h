#pragma once
// What the main window asks of its document windows.
class TFormManager {
 public:
  virtual ~TFormManager() = default;
  virtual void SetActiveIndex(int index) = 0;
  virtual int GetFormCount() = 0;
  virtual void CloseAll() = 0;
};
