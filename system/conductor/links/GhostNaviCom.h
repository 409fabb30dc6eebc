// The GPS link: the hidden window KVO_Ghost_NaviCom with the COM1 port to
// the GPS receiver, used by the tracking-service editions while no
// navigation program reads the receiver itself. The reader takes NMEA
// sentences off the line, keeps the fix ($GPGSA) and the position
// ($GPRMC) in GPS_POSITION and sends the record to the tracking program
// whenever it changes.
#pragma once

#include <windows.h>

#include <mutex>

#include "SerialPort.h"
#include "kvo_records.h"
#include "twnd.h"

#define GPS_PORT TEXT("COM1:")
#define GPS_BAUD 9600
#define GPS_SENTENCE_MAX 256
#define TIMER_GPS_OPEN 400

class CGhostNaviCom : public TWnd {
 public:
  CGhostNaviCom();

  int OpenPort();
  int ClosePort();
  BOOL IsPortOpen() const { return m_Port.IsOpen(); }
  void SendGpsPosition();

  // The record, whole, under the lock.
  GPS_POSITION Position() const;
  void SetPosition(const GPS_POSITION& p);

  // Reader thread: takes whole sentences off the ring.
  static void Extract(RECEIVE_RING* ring, void* link);
  // One sentence from its '$' up to and with its CR LF; TRUE when the
  // record changed.
  BOOL ParseSentence(const char* s, DWORD length);
  // A field ddmm.mmmm,N (or dddmm.mmmm,E) in 1e-5 degree.
  static LONG ConvertCoordinate(const char* field, DWORD available);

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  mutable std::mutex m_Lock;
  GPS_POSITION m_Position;
  CSerialPort m_Port;
  RECEIVE_RING m_Ring;
  SERIAL_READER m_Reader;
};

extern CGhostNaviCom g_GhostNaviCom;
