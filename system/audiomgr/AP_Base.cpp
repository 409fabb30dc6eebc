/*
 * Turns a chip type number into the matching object, which the caller then owns; an unknown type
 * gives NULL.
 */
#include "AP_Base.h"

#include "AP_NJW1109.h"
#include "AP_TDA7419.h"
#include "AP_TEF6901.h"

CAP_Base* CAP_Base::Create(int nType, int nIndex, HANDLE hDev, AM_SHARED* pShared) {
  switch (nType) {
    case AP_TYPE_TDA7419:
      return new CAP_TDA7419(nIndex, hDev, pShared);
    case AP_TYPE_TEF6901:
      return new CAP_TEF6901(nIndex, hDev, pShared);
    case AP_TYPE_NJW1109:
      return new CAP_NJW1109(nIndex, hDev, pShared);
    default:
      return NULL;
  }
}
