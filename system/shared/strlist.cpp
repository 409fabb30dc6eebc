// STR_LIST. Index look-ups walk from the head every time; the lists are
// short (pairings, phonebook pages, iPod menus).
#include "strlist.h"

namespace {

// Sets just the new node's own links; the caller must still hook up the neighbours, head or tail,
// and the count.
STR_LIST_POSITION NewNode(STR_LIST_NODE* next, STR_LIST_NODE* prev, LPCWSTR text) {
  STR_LIST_NODE* node = static_cast<STR_LIST_NODE*>(LocalAlloc(LPTR, sizeof(STR_LIST_NODE)));
  if (!node) return NULL;
  node->next = next;
  node->prev = prev;
  node->text = text;
  return node;
}

// The node must belong to this list: a missing neighbour is taken to mean that the node is the
// head or tail, and the count drops by one. The text pointer is not touched.
void Unlink(STR_LIST* list, STR_LIST_NODE* node) {
  if (node->prev) node->prev->next = node->next;
  else list->head = node->next;
  if (node->next) node->next->prev = node->prev;
  else list->tail = node->prev;
  LocalFree(node);
  if (--list->count == 0) list->head = list->tail = NULL;
}

}  // namespace

void StrListInit(STR_LIST* list) {
  list->head = list->tail = NULL;
  list->count = 0;
}

// Leaves an empty, initialised list that can be filled again; the STR_LIST itself is not freed.
void StrListFree(STR_LIST* list) { StrListRemoveAll(list); }

STR_LIST_POSITION StrListAddHead(STR_LIST* list, LPCWSTR text) {
  STR_LIST_NODE* node = NewNode(list->head, NULL, text);
  if (!node) return NULL;
  // In an empty list the new node becomes the tail as well as the head.
  if (list->head) list->head->prev = node;
  else list->tail = node;
  list->head = node;
  list->count++;
  return node;
}

STR_LIST_POSITION StrListAddTail(STR_LIST* list, LPCWSTR text) {
  STR_LIST_NODE* node = NewNode(NULL, list->tail, text);
  if (!node) return NULL;
  if (list->tail) list->tail->next = node;
  else list->head = node;
  list->tail = node;
  list->count++;
  return node;
}

LPCWSTR StrListRemoveHead(STR_LIST* list) { return StrListRemoveAt(list, list->head); }

LPCWSTR StrListRemoveTail(STR_LIST* list) { return StrListRemoveAt(list, list->tail); }

LPCWSTR StrListRemoveAt(STR_LIST* list, STR_LIST_POSITION pos) {
  if (!pos) return NULL;
  // Read before Unlink, which frees the node.
  LPCWSTR text = pos->text;
  Unlink(list, pos);
  return text;
}

void StrListRemoveAll(STR_LIST* list) {
  STR_LIST_NODE* node = list->head;
  while (node) {
    // The link is saved first, since the node is gone after LocalFree.
    STR_LIST_NODE* next = node->next;
    LocalFree(node);
    node = next;
  }
  StrListInit(list);
}

STR_LIST_POSITION StrListGetHeadPosition(const STR_LIST* list) { return list->head; }

// A stored text may itself be NULL, so a walk has to end on `pos`, not on the returned text. As
// `pos` has already moved on, the node just read can be removed during the walk.
LPCWSTR StrListGetNext(const STR_LIST* list, STR_LIST_POSITION& pos) {
  if (!pos) return NULL;
  LPCWSTR text = pos->text;
  pos = pos->next;
  return text;
}

LPCWSTR StrListGetPrev(const STR_LIST* list, STR_LIST_POSITION& pos) {
  if (!pos) return NULL;
  LPCWSTR text = pos->text;
  pos = pos->prev;
  return text;
}

LPCWSTR StrListGetAt(const STR_LIST* list, STR_LIST_POSITION pos) { return pos ? pos->text : NULL; }

void StrListSetAt(STR_LIST* list, STR_LIST_POSITION pos, LPCWSTR text) {
  if (pos) pos->text = text;
}

STR_LIST_POSITION StrListFindIndex(const STR_LIST* list, int index) {
  // The walk below has no NULL check of its own and relies on count matching the chain. With three
  // nodes, index 2 takes two steps and index 3 is refused here.
  if (index < 0 || index >= list->count) return NULL;
  STR_LIST_NODE* node = list->head;
  while (index-- > 0) node = node->next;
  return node;
}

// Compares node addresses without reading through `pos`; a NULL `pos` ends the loop before its
// first step.
int StrListIndexOf(const STR_LIST* list, STR_LIST_POSITION pos) {
  int index = 0;
  for (STR_LIST_NODE* node = list->head; node && pos; node = node->next, index++)
    if (node == pos) return index;
  return -1;
}

// Nodes with a NULL text are skipped, and a NULL search text matches nothing. The other stored
// pointers must be real strings, because wcscmp reads them.
STR_LIST_POSITION StrListFind(const STR_LIST* list, LPCWSTR text) {
  if (!text) return NULL;
  for (STR_LIST_NODE* node = list->head; node; node = node->next)
    if (node->text && wcscmp(node->text, text) == 0) return node;
  return NULL;
}

// The nodes stay where they are and trade texts, so a position held by a caller keeps its index
// but then yields the other text. Equal indexes change nothing and return 1.
int StrListSwap(STR_LIST* list, int index1, int index2) {
  STR_LIST_NODE* a = StrListFindIndex(list, index1);
  STR_LIST_NODE* b = StrListFindIndex(list, index2);
  if (!a || !b) return 0;
  LPCWSTR t = a->text;
  a->text = b->text;
  b->text = t;
  return 1;
}

int StrListGetCount(const STR_LIST* list) { return list->count; }
