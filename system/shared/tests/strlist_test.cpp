// STR_LIST: the edges of each operation, then random operations checked
// against a reference list, the invariants held after every step.
#include <gtest/gtest.h>

#include <list>
#include <random>

#include "strlist.h"

namespace {

// The list hands back the pointers it was given, so the tests tell these texts apart by address,
// not by spelling.
const WCHAR kA[] = TEXT("alpha");
const WCHAR kB[] = TEXT("beta");
const WCHAR kC[] = TEXT("gamma");

// Walks the list both ways and checks the links and the count.
std::vector<LPCWSTR> Contents(const STR_LIST& list) {
  std::vector<LPCWSTR> forward;
  STR_LIST_POSITION last = NULL;
  for (STR_LIST_POSITION p = list.head; p; p = p->next) {
    // The node reached before p is in last, NULL at the head, so this also checks that the head
    // has no prev.
    EXPECT_EQ(last, p->prev);
    forward.push_back(p->text);
    last = p;
  }
  // The walk ends on the last node, or leaves NULL for an empty list; tail must agree in both
  // cases.
  EXPECT_EQ(last, list.tail);
  EXPECT_EQ(static_cast<int>(forward.size()), list.count);
  EXPECT_EQ(list.count == 0, list.head == NULL);
  EXPECT_EQ(list.count == 0, list.tail == NULL);
  return forward;
}

// Each test gets a fresh, initialised list, and the destructor frees whatever nodes the test left
// in it.
class StrListTest : public ::testing::Test {
 protected:
  StrListTest() { StrListInit(&list_); }
  ~StrListTest() override { StrListFree(&list_); }
  STR_LIST list_;
};

TEST_F(StrListTest, AddingToAnEmptyListMakesTheOnlyNode) {
  STR_LIST_POSITION n = StrListAddTail(&list_, kA);
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(n, list_.head);
  EXPECT_EQ(n, list_.tail);
  EXPECT_EQ(nullptr, n->next);
  EXPECT_EQ(nullptr, n->prev);
  EXPECT_EQ(1, StrListGetCount(&list_));

  // Taking out the only node must clear both ends; Contents fails if head or tail still points at
  // it.
  EXPECT_EQ(kA, StrListRemoveAt(&list_, n));
  EXPECT_TRUE(Contents(list_).empty());

  StrListAddHead(&list_, kB);
  StrListAddHead(&list_, kA);
  StrListAddTail(&list_, kC);
  EXPECT_EQ((std::vector<LPCWSTR>{kA, kB, kC}), Contents(list_));
}

TEST_F(StrListTest, RemovalsAtTheEndsAndAtNoPosition) {
  EXPECT_EQ(nullptr, StrListRemoveHead(&list_));  // empty: nothing to remove
  EXPECT_EQ(nullptr, StrListRemoveTail(&list_));
  EXPECT_EQ(nullptr, StrListRemoveAt(&list_, NULL));
  for (LPCWSTR t : {kA, kB, kC}) StrListAddTail(&list_, t);
  // No position removes nothing from a filled list either; the count stays at 3.
  EXPECT_EQ(nullptr, StrListRemoveAt(&list_, NULL));
  EXPECT_EQ(3, list_.count);
  EXPECT_EQ(kA, StrListRemoveHead(&list_));
  EXPECT_EQ(kC, StrListRemoveTail(&list_));
  EXPECT_EQ((std::vector<LPCWSTR>{kB}), Contents(list_));
  EXPECT_EQ(kB, StrListRemoveTail(&list_));
  EXPECT_TRUE(Contents(list_).empty());
}

TEST_F(StrListTest, IterationAndIndexes) {
  for (LPCWSTR t : {kA, kB, kC}) StrListAddTail(&list_, t);
  std::vector<LPCWSTR> seen;
  // The loop has no step of its own: StrListGetNext returns the text at p and moves p on, to NULL
  // after the last node.
  for (STR_LIST_POSITION p = StrListGetHeadPosition(&list_); p;) seen.push_back(StrListGetNext(&list_, p));
  EXPECT_EQ((std::vector<LPCWSTR>{kA, kB, kC}), seen);
  seen.clear();
  for (STR_LIST_POSITION p = list_.tail; p;) seen.push_back(StrListGetPrev(&list_, p));
  EXPECT_EQ((std::vector<LPCWSTR>{kC, kB, kA}), seen);

  EXPECT_EQ(list_.head, StrListFindIndex(&list_, 0));
  EXPECT_EQ(list_.tail, StrListFindIndex(&list_, 2));
  EXPECT_EQ(nullptr, StrListFindIndex(&list_, 3));  // the count itself
  EXPECT_EQ(nullptr, StrListFindIndex(&list_, -1));
  EXPECT_EQ(1, StrListIndexOf(&list_, list_.head->next));
  EXPECT_EQ(-1, StrListIndexOf(&list_, NULL));
  // The other list's node holds kA, as does index 0 here, yet it is not found: positions are
  // matched by node, not by text.
  STR_LIST other;
  StrListInit(&other);
  STR_LIST_POSITION foreign = StrListAddTail(&other, kA);
  EXPECT_EQ(-1, StrListIndexOf(&list_, foreign));
  StrListFree(&other);

  // Find compares the texts, not the pointers, exactly.
  WCHAR copy[] = TEXT("beta");
  EXPECT_EQ(list_.head->next, StrListFind(&list_, copy));
  EXPECT_EQ(nullptr, StrListFind(&list_, TEXT("Beta")));
  EXPECT_EQ(nullptr, StrListFind(&list_, NULL));

  // The list now reads gamma, beta, gamma, so the search for gamma has two matches to choose from.
  StrListSetAt(&list_, list_.head, kC);
  EXPECT_EQ(kC, StrListGetAt(&list_, list_.head));
  EXPECT_EQ(list_.head, StrListFind(&list_, kC));  // the first from the head
}

TEST_F(StrListTest, Swap) {
  for (LPCWSTR t : {kA, kB, kC}) StrListAddTail(&list_, t);
  EXPECT_EQ(1, StrListSwap(&list_, 0, 2));
  EXPECT_EQ((std::vector<LPCWSTR>{kC, kB, kA}), Contents(list_));
  // Swapping an index with itself succeeds and changes nothing, while 3, the count, and -1 are
  // refused.
  EXPECT_EQ(1, StrListSwap(&list_, 1, 1));
  EXPECT_EQ((std::vector<LPCWSTR>{kC, kB, kA}), Contents(list_));
  EXPECT_EQ(0, StrListSwap(&list_, 0, 3));
  EXPECT_EQ(0, StrListSwap(&list_, -1, 1));
  EXPECT_EQ((std::vector<LPCWSTR>{kC, kB, kA}), Contents(list_));
}

TEST_F(StrListTest, RemoveAllLeavesTheTextsAlone) {
  WCHAR owned[] = TEXT("owned");
  // The same array is added twice and is not heap memory, so a list that freed its texts would
  // fail here.
  StrListAddTail(&list_, owned);
  StrListAddTail(&list_, owned);
  StrListRemoveAll(&list_);
  EXPECT_TRUE(Contents(list_).empty());
  EXPECT_EQ(std::u16string(u"owned"), std::u16string(owned));
  StrListAddTail(&list_, kA);  // usable again
  EXPECT_EQ((std::vector<LPCWSTR>{kA}), Contents(list_));
}

TEST_F(StrListTest, RandomOperationsMatchAReferenceList) {
  const LPCWSTR texts[] = {kA, kB, kC, TEXT("delta"), TEXT("epsilon")};
  std::list<LPCWSTR> ref;
  // The seed is fixed, so every run repeats the same operations and a failing step number can be
  // reached again.
  std::mt19937 rng(1234);
  for (int step = 0; step < 3000; step++) {
    int n = static_cast<int>(ref.size());
    // The index is drawn only for a filled list, since a remainder by 0 is undefined.
    int i = n ? static_cast<int>(rng() % n) : 0;
    LPCWSTR t = texts[rng() % 5];
    switch (rng() % 8) {
      case 0: StrListAddHead(&list_, t); ref.push_front(t); break;
      // Adding takes three of the eight draws and single removals another three, so the list keeps
      // growing and shrinking instead of just filling up.
      case 1: case 2: StrListAddTail(&list_, t); ref.push_back(t); break;
      case 3:
        // Calling front() on an empty std::list is undefined, so removals are skipped at size 0;
        // RemovalsAtTheEndsAndAtNoPosition covers that case.
        if (n) {
          EXPECT_EQ(ref.front(), StrListRemoveHead(&list_));
          ref.pop_front();
        }
        break;
      case 4:
        if (n) {
          EXPECT_EQ(ref.back(), StrListRemoveTail(&list_));
          ref.pop_back();
        }
        break;
      case 5:
        if (n) {
          auto it = std::next(ref.begin(), i);
          // The reference entry is read before erase, which makes the iterator invalid.
          EXPECT_EQ(*it, StrListRemoveAt(&list_, StrListFindIndex(&list_, i)));
          ref.erase(it);
        }
        break;
      case 6:
        if (n) {
          // Both indexes may be equal, which still has to return 1.
          int j = static_cast<int>(rng() % n);
          EXPECT_EQ(1, StrListSwap(&list_, i, j));
          std::swap(*std::next(ref.begin(), i), *std::next(ref.begin(), j));
        }
        break;
      case 7:
        // One in 50 of these draws clears the list, about one step in 400, so it has time to grow
        // in between.
        if (rng() % 50 == 0) {
          StrListRemoveAll(&list_);
          ref.clear();
        }
        break;
    }
    // The test stops at the first difference, as every later step would only repeat it.
    ASSERT_EQ(std::vector<LPCWSTR>(ref.begin(), ref.end()), Contents(list_)) << "step " << step;
  }
}

}  // namespace
