#pragma once
// The common part of the file and folder boxes: a combo box whose drop-down
// list holds the recently used names (kept in the user's registry under
// RegKey), covered but for its arrow by an inner edit with a browse button.
//
// A name counts as chosen when typing ends (Enter, or the focus leaves), when
// it was browsed or picked from the list, or written by the program; only
// then does it join the recent list and fire "OnEditChange".
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QToolButton>
#include <string>

#include "core/UMRUList.h"

class TComboInnerEdit : public QWidget {
  Q_OBJECT
 public:
  explicit TComboInnerEdit(QWidget* parent);
  QLineEdit* Edit() const { return FEdit; }
  QToolButton* Button() const { return FButton; }

 private:
  QLineEdit* FEdit;
  QToolButton* FButton;
};

class TComboEditBase : public QComboBox {
  Q_OBJECT
 public:
  explicit TComboEditBase(QWidget* parent = nullptr);
  ~TComboEditBase() override;

  // The characters the box's size hint makes room for, whatever its items.
  static constexpr int MinimumContentsLength = 16;

  // The registry key of the recent list; setting it reloads the drop-down
  // items from that list, newest first.
  void SetRegKey(const std::string& key);
  std::string RegKey() const { return FMRU.SubKey(); }

  // Places the box; the inner edit covers all but the arrow.
  void SetBounds(int left, int top, int width, int height);
  // Where the inner edit goes for the box's bounds: the box less its arrow
  // (all of a box no wider than the arrow), the same at every screen scale
  // (the bounds are in device-independent pixels already).
  static QRect InnerEditBounds(const QRect& box, int arrowWidth = 16);
  // The width of the arrow as the style draws it, at least 16.
  int ArrowWidth() const;
  double ScreenScale() const { return FScreenScale; }

  TComboInnerEdit* InnerEdit() const { return FInner; }
  QLineEdit* LineEdit() const { return FInner ? FInner->Edit() : nullptr; }

 protected:
  // The current name of the inner edit, and setting it as chosen.
  std::string Name() const;
  void SetName(const std::string& name);
  // The browse button's dialog; the chosen name or empty.
  virtual std::string Browse() = 0;

  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EditChange();
  void EditDblClick();
  void ComboChange(int index);
  void AddRecentItem(const std::string& name);
  void PlaceInner();
  void AdoptParent();

  QPointer<TComboInnerEdit> FInner;
  TMRUList FMRU;
  double FScreenScale = 1.0;
  std::string FChosen;
};
