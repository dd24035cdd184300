#include "protocol/flash_protocol.h"

// The flash commands follow with the erase and programming work.
BOOL CFlashProtocol::Erase(DWORD, DWORD) {
    return FALSE;
}
BOOL CFlashProtocol::Program(const BYTE*, DWORD, DWORD) {
    return FALSE;
}
BOOL CFlashProtocol::ReadBack(BYTE*, DWORD, DWORD) {
    return FALSE;
}
BOOL CFlashProtocol::IsBlank(const BYTE*, DWORD) {
    return FALSE;
}
