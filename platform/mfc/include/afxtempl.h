// Collection templates of the application framework: CList, a doubly
// linked list walked by POSITION, and CArray, a growable array.
#pragma once

#include <vector>

#include "afx.h"

// Keeps elements in separately allocated nodes and hands out node addresses as opaque POSITION
// values, with null meaning no element. Every insertion ends in Link and every removal in
// RemoveAt, so those two alone keep head_, tail_ and count_ in step. A POSITION stays valid until
// its own element is removed, whatever happens to its neighbours. Accessors that take a POSITION,
// and the head and tail ones, do not check for null, so callers test first.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
  struct Node {
    Node* next;
    Node* prev;
    TYPE data;
  };
  static Node* N(POSITION p) { return reinterpret_cast<Node*>(p); }
  static POSITION P(Node* n) { return reinterpret_cast<POSITION>(n); }

 public:
  CList() = default;
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;
  ~CList() override { RemoveAll(); }

  INT_PTR GetCount() const { return count_; }
  INT_PTR GetSize() const { return count_; }
  BOOL IsEmpty() const { return count_ == 0; }

  TYPE& GetHead() { return head_->data; }
  const TYPE& GetHead() const { return head_->data; }
  TYPE& GetTail() { return tail_->data; }
  const TYPE& GetTail() const { return tail_->data; }

  POSITION AddHead(ARG_TYPE v) { return InsertBefore(P(head_), v); }
  POSITION AddTail(ARG_TYPE v) { return InsertAfter(P(tail_), v); }
  TYPE RemoveHead() {
    // Copied out first, because RemoveAt deletes the node that holds it.
    TYPE v = head_->data;
    RemoveAt(P(head_));
    return v;
  }
  TYPE RemoveTail() {
    TYPE v = tail_->data;
    RemoveAt(P(tail_));
    return v;
  }
  void RemoveAll() {
    while (head_) RemoveAt(P(head_));
  }

  POSITION GetHeadPosition() const { return P(head_); }
  POSITION GetTailPosition() const { return P(tail_); }
  // Moves pos on before returning, so pos turns null after the last element. The reference lives
  // only as long as its node.
  TYPE& GetNext(POSITION& pos) {
    Node* n = N(pos);
    pos = P(n->next);
    return n->data;
  }
  const TYPE& GetNext(POSITION& pos) const {
    Node* n = N(pos);
    pos = P(n->next);
    return n->data;
  }
  TYPE& GetPrev(POSITION& pos) {
    Node* n = N(pos);
    pos = P(n->prev);
    return n->data;
  }
  TYPE& GetAt(POSITION pos) { return N(pos)->data; }
  const TYPE& GetAt(POSITION pos) const { return N(pos)->data; }
  void SetAt(POSITION pos, ARG_TYPE v) { N(pos)->data = v; }

  // NULL inserts at the head (InsertBefore) or the tail (InsertAfter).
  POSITION InsertBefore(POSITION pos, ARG_TYPE v) {
    Node* at = pos ? N(pos) : head_;
    // `at` is null only when the list is empty, and tail_ is then null too. Inserting X before B
    // in A, B gives next = B and prev = A.
    Node* n = new Node{at, at ? at->prev : tail_, v};
    Link(n);
    return P(n);
  }
  POSITION InsertAfter(POSITION pos, ARG_TYPE v) {
    Node* at = pos ? N(pos) : tail_;
    Node* n = new Node{at ? at->next : nullptr, at, v};
    Link(n);
    return P(n);
  }
  void RemoveAt(POSITION pos) {
    Node* n = N(pos);
    (n->prev ? n->prev->next : head_) = n->next;
    (n->next ? n->next->prev : tail_) = n->prev;
    delete n;
    --count_;
  }
  POSITION FindIndex(INT_PTR index) const {
    // The bounds check also keeps the walk below from running off the last node.
    if (index < 0 || index >= count_) return nullptr;
    Node* n = head_;
    while (index-- > 0) n = n->next;
    return P(n);
  }
  // The search starts behind `after`, so passing the previous hit finds the next match.
  POSITION Find(ARG_TYPE v, POSITION after = nullptr) const {
    for (Node* n = after ? N(after)->next : head_; n; n = n->next)
      if (n->data == v) return P(n);
    return nullptr;
  }

 private:
  // Expects n's own links to be set already. A missing neighbour means n is the new head or tail.
  void Link(Node* n) {
    (n->prev ? n->prev->next : head_) = n;
    (n->next ? n->next->prev : tail_) = n;
    ++count_;
  }
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  INT_PTR count_ = 0;
};

// CArray: a growable array indexed from 0. An index out of range is a
// caller's fault; GetAt and operator[] answer a default element for it
// rather than reading outside the array.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  CArray() = default;
  CArray(const CArray&) = delete;
  CArray& operator=(const CArray&) = delete;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(v_.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return v_.empty(); }
  // -1 when the array is empty.
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  void SetSize(INT_PTR size) { v_.resize(size > 0 ? static_cast<size_t>(size) : 0); }
  void RemoveAll() { v_.clear(); }

  INT_PTR Add(ARG_TYPE v) {
    v_.push_back(v);
    return GetUpperBound();
  }
  const TYPE& GetAt(INT_PTR i) const { return InRange(i) ? v_[static_cast<size_t>(i)] : none_; }
  TYPE& ElementAt(INT_PTR i) {
    if (!InRange(i)) {
      // The spare element is shared, so anything written through an earlier out-of-range reference
      // is wiped here.
      none_ = TYPE();
      return none_;
    }
    return v_[static_cast<size_t>(i)];
  }
  void SetAt(INT_PTR i, ARG_TYPE v) {
    if (InRange(i)) v_[static_cast<size_t>(i)] = v;
  }
  // Past the end grows the array up to the index.
  void SetAtGrow(INT_PTR i, ARG_TYPE v) {
    if (i < 0) return;
    // With size 3 and i = 5 the size becomes 6, and slots 3 and 4 hold default values.
    if (i >= GetSize()) SetSize(i + 1);
    v_[static_cast<size_t>(i)] = v;
  }
  const TYPE& operator[](INT_PTR i) const { return GetAt(i); }
  TYPE& operator[](INT_PTR i) { return ElementAt(i); }
  void InsertAt(INT_PTR i, ARG_TYPE v) {
    if (i < 0) return;
    // Size 2 and i = 4 pads to 4, then the insert makes 5. When i equals the size, it simply
    // appends.
    if (i > GetSize()) SetSize(i);
    v_.insert(v_.begin() + i, v);
  }
  void RemoveAt(INT_PTR i, INT_PTR count = 1) {
    if (!InRange(i) || count <= 0) return;
    // The end is clamped to the size: with 5 elements, i = 3 and count = 10 remove elements 3 and
    // 4.
    INT_PTR end = i + count < GetSize() ? i + count : GetSize();
    v_.erase(v_.begin() + i, v_.begin() + end);
  }

 private:
  bool InRange(INT_PTR i) const { return i >= 0 && i < GetSize(); }
  std::vector<TYPE> v_;
  TYPE none_{};
};
