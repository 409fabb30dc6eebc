// The framework's ready-made collections of text: CStringList (a linked
// list walked by POSITION) and CStringArray (indexed from 0).
#pragma once

#include "afxtempl.h"

class CStringList : public CList<CString, const CString&> {};

class CStringArray : public CArray<CString, const CString&> {};
