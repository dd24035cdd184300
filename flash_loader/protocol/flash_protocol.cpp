#include "protocol/flash_protocol.h"

// Placeholder until the link protocol lands.
CFlashProtocol::CFlashProtocol(std::unique_ptr<CSerialPort> port, PauseFn pause)
    : m_port(std::move(port)), m_pause(std::move(pause)) {}
BOOL CFlashProtocol::Attach(FlashStatusSink* window) {
    m_bBusy = FALSE;
    m_hNotifyWnd = window;
    return TRUE;
}
DWORD CFlashProtocol::Crc32(const BYTE*, DWORD) { return 0; }
void CFlashProtocol::BuildFrame(BYTE*, char, DWORD, const BYTE*, DWORD, BYTE) {}
int CFlashProtocol::Transact(const BYTE*, DWORD) { return PortFailure; }
BOOL CFlashProtocol::SendRaw(const BYTE*, DWORD) { return FALSE; }
BOOL CFlashProtocol::Connect(std::string, const BYTE*, BYTE, const BYTE*, BYTE) { return FALSE; }
BOOL CFlashProtocol::SwitchBaud(DWORD) { return FALSE; }
BOOL CFlashProtocol::Erase(DWORD, DWORD) { return FALSE; }
BOOL CFlashProtocol::Program(const BYTE*, DWORD, DWORD) { return FALSE; }
BOOL CFlashProtocol::ReadBack(BYTE*, DWORD, DWORD) { return FALSE; }
BOOL CFlashProtocol::IsBlank(const BYTE*, DWORD) { return FALSE; }
void CFlashProtocol::Report(WPARAM, LPARAM) {}
