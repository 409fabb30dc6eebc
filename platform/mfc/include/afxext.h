// Extension libraries of the application framework: a library that adds
// classes and resources to the programs that load it (AFX_EXTENSION_MODULE,
// CDynLinkLibrary, declared with the rest in afxwin.h).
#pragma once

#include "afxwin.h"
