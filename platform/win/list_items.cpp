#include "win/list_items.h"

#include <algorithm>

namespace hu::win {
namespace {

constexpr size_t kMaxItems = 32767;

std::u16string Folded(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return s;
}

// The messages of the two controls, in one table: list box, combo box.
struct Ops {
  UINT add, insert, remove, reset, setcur, getcur, gettext, gettextlen, count, setdata, getdata, findexact;
};
constexpr Ops kOps[2] = {
    {LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_SETCURSEL, LB_GETCURSEL, LB_GETTEXT,
     LB_GETTEXTLEN, LB_GETCOUNT, LB_SETITEMDATA, LB_GETITEMDATA, LB_FINDSTRINGEXACT},
    {CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_SETCURSEL, CB_GETCURSEL, CB_GETLBTEXT,
     CB_GETLBTEXTLEN, CB_GETCOUNT, CB_SETITEMDATA, CB_GETITEMDATA, CB_FINDSTRINGEXACT},
};

}  // namespace

int ListItems::Insert(int at, std::u16string text) {
  if (items_.size() >= kMaxItems) return -2;  // LB_ERRSPACE / CB_ERRSPACE
  items_.insert(items_.begin() + at, Entry{std::move(text), 0});
  if (cursel >= at) cursel++;
  return at;
}

bool ListItems::Handle(UINT msg, WPARAM wp, LPARAM lp, bool sorted, Kind kind, LRESULT* result) {
  const Ops& op = kOps[kind];
  const int n = count();
  const int index = static_cast<int>(wp);
  const bool valid = index >= 0 && index < n;
  auto str = [&] { return lp ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : std::u16string(); };
  if (msg == op.add) {
    std::u16string s = str();
    int at = n;
    if (sorted) {
      std::u16string key = Folded(s);
      at = static_cast<int>(std::upper_bound(items_.begin(), items_.end(), key,
                                             [](const std::u16string& k, const Entry& e) { return k < Folded(e.text); }) -
                            items_.begin());
    }
    *result = Insert(at, std::move(s));
  } else if (msg == op.insert) {
    if (index > n) {
      *result = -1;
      return true;
    }
    *result = Insert(index < 0 ? n : index, str());
  } else if (msg == op.remove) {
    if (!valid) {
      *result = -1;
      return true;
    }
    items_.erase(items_.begin() + index);
    if (cursel == index) cursel = -1;
    else if (cursel > index) cursel--;
    *result = count();
  } else if (msg == op.reset) {
    items_.clear();
    cursel = -1;
    *result = 0;
  } else if (msg == op.setcur) {
    // Selecting nothing (-1) answers LB_ERR, as on the platform. An index
    // past the end is an error: a list box keeps its selection, a combo
    // box's is cleared, each as documented.
    if (valid) cursel = index;
    else if (index == -1 || kind == kComboBox) cursel = -1;
    *result = valid ? index : -1;
  } else if (msg == op.getcur) {
    *result = cursel;
  } else if (msg == op.gettext) {
    if (!valid || !lp) {
      *result = -1;
      return true;
    }
    const std::u16string& t = items_[static_cast<size_t>(index)].text;
    std::copy(t.begin(), t.end(), reinterpret_cast<LPWSTR>(lp));
    reinterpret_cast<LPWSTR>(lp)[t.size()] = 0;
    *result = static_cast<LRESULT>(t.size());
  } else if (msg == op.gettextlen) {
    *result = valid ? static_cast<LRESULT>(items_[static_cast<size_t>(index)].text.size()) : -1;
  } else if (msg == op.count) {
    *result = n;
  } else if (msg == op.setdata) {
    if (valid) items_[static_cast<size_t>(index)].data = lp;
    *result = valid ? 0 : -1;
  } else if (msg == op.getdata) {
    *result = valid ? items_[static_cast<size_t>(index)].data : -1;
  } else if (msg == op.findexact) {
    // From the item after the start to the end, then from the top back to
    // the start itself; -1, or a start past the end, searches the whole
    // list from the top.
    std::u16string key = Folded(str());
    const int first = valid ? index + 1 : 0;
    *result = -1;
    for (int k = 0; k < n; k++) {
      const int i = (first + k) % n;
      if (Folded(items_[static_cast<size_t>(i)].text) == key) {
        *result = i;
        break;
      }
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace hu::win
