#include "serial/serial_port.h"

// Placeholder until the termios line lands.
CSerialPort::CSerialPort() = default;
CSerialPort::~CSerialPort() = default;
std::string CSerialPort::DevicePath(const std::string& portName) { return portName; }
BOOL CSerialPort::Open(std::string, DWORD) { return FALSE; }
BOOL CSerialPort::SetBaudRate(DWORD) { return FALSE; }
BOOL CSerialPort::SetReadTimeout(DWORD) { return FALSE; }
int CSerialPort::Read(BYTE*, DWORD) { return ReadError; }
BOOL CSerialPort::Write(const BYTE*, DWORD) { return FALSE; }
BOOL CSerialPort::Discard() { return FALSE; }
BOOL CSerialPort::SetDtr(BOOL) { return FALSE; }
BOOL CSerialPort::SetRts(BOOL) { return FALSE; }
