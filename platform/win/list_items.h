// The strings of a list box or a combo box, with their data and the
// selection, and the messages both controls answer the same way.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace hu::win {

class ListItems {
 public:
  enum Kind { kListBox, kComboBox };

  int count() const { return static_cast<int>(items_.size()); }
  const std::u16string& text(int i) const { return items_[static_cast<size_t>(i)].text; }
  int cursel = -1;

  // Answers the LB_ (or CB_) message of the kind if it is one; false if not.
  bool Handle(UINT msg, WPARAM wp, LPARAM lp, bool sorted, Kind kind, LRESULT* result);

 private:
  struct Entry {
    std::u16string text;
    LPARAM data = 0;
  };
  int Insert(int at, std::u16string text);
  std::vector<Entry> items_;
};

}  // namespace hu::win
