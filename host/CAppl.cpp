/*
 * Builds one shared application object on first use, its spool system attached.
 */
#include "host/CAppl.h"

#include "host/CImage.h"

CAppl* CAppl::Appl() {
    static CSpoolSys spoolSys;
    static CAppl appl = [] {
        CAppl a;
        a.spoolSys = &spoolSys;
        return a;
    }();
    return &appl;
}
