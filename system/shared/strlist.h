// STR_LIST: a doubly linked list of text pointers. The list never owns the
// texts: removing a node frees the node only.
#pragma once

#include <windows.h>

typedef struct _STR_LIST_NODE {
  struct _STR_LIST_NODE* next;  // NULL at the tail
  struct _STR_LIST_NODE* prev;  // NULL at the head
  LPCWSTR text;                 // any pointer value may be stored
} STR_LIST_NODE;

// A position is a node; NULL is no position.
typedef STR_LIST_NODE* STR_LIST_POSITION;

// head and tail are both NULL exactly when count is 0.
typedef struct {
  STR_LIST_NODE* head;
  STR_LIST_NODE* tail;
  int count;
} STR_LIST;

void StrListInit(STR_LIST* list);
void StrListFree(STR_LIST* list);

// The new node, or NULL (nothing added) when memory is short.
STR_LIST_POSITION StrListAddHead(STR_LIST* list, LPCWSTR text);
STR_LIST_POSITION StrListAddTail(STR_LIST* list, LPCWSTR text);
// The removed node's text; NULL from an empty list.
LPCWSTR StrListRemoveHead(STR_LIST* list);
LPCWSTR StrListRemoveTail(STR_LIST* list);
// NULL position: returns NULL and changes nothing.
LPCWSTR StrListRemoveAt(STR_LIST* list, STR_LIST_POSITION pos);
void StrListRemoveAll(STR_LIST* list);

STR_LIST_POSITION StrListGetHeadPosition(const STR_LIST* list);
// The node's text; `pos` moves to the next (previous) node, NULL past the end.
LPCWSTR StrListGetNext(const STR_LIST* list, STR_LIST_POSITION& pos);
LPCWSTR StrListGetPrev(const STR_LIST* list, STR_LIST_POSITION& pos);
LPCWSTR StrListGetAt(const STR_LIST* list, STR_LIST_POSITION pos);
void StrListSetAt(STR_LIST* list, STR_LIST_POSITION pos, LPCWSTR text);

// The node at a 0-based index from the head; NULL when out of range.
STR_LIST_POSITION StrListFindIndex(const STR_LIST* list, int index);
// The node's 0-based index; -1 for NULL or a node not in the list.
int StrListIndexOf(const STR_LIST* list, STR_LIST_POSITION pos);
// The first node whose text equals `text` exactly; NULL when none.
STR_LIST_POSITION StrListFind(const STR_LIST* list, LPCWSTR text);
// Exchanges the texts at two indexes: 0 when either is out of range, else 1.
int StrListSwap(STR_LIST* list, int index1, int index2);
int StrListGetCount(const STR_LIST* list);
