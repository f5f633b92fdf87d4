// Runs the real main window in a test: the real class, window procedure, controls and wave-out
// device. Every wait is bounded.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// A message box that the harness closed, with what it said.
struct ClosedBox {
    std::string caption;
    std::string text;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Dispatches messages until done() holds or timeoutMs has passed; false on timeout.
    bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);
    // Dispatches messages for a while.
    void PumpFor(DWORD ms);
    // Dispatches messages until count more sound buffers have come back from the device.
    bool PumpBuffers(int count, DWORD timeoutMs = 10000);

    HWND Child(int id) const { return GetDlgItem(window, id); }
    std::string Text(HWND control) const;
    std::string StatusText() const;
    // Sends a message the way the message loop would deliver it: through the window procedure.
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) { return SendMessageA(window, message, wParam, lParam); }
    // Closes the window as the close box does; afterwards window is null.
    void CloseWindow();

    HWND window = nullptr;
    int buffersDone = 0;                 // MM_WOM_DONE notices dispatched
    std::vector<const WAVEHDR*> headersDone;
    int recordFailedNotices = 0;         // the posted notice that shows a recording's failure
    bool quitSeen = false;
    WPARAM quitCode = 0;
};

// Message boxes closed by the harness since the last call.
std::vector<ClosedBox> TakeClosedBoxes();

// The bytes of a file that the sound stack or another process writes behind the test's back (the
// device capture): read again and again until holds(bytes) is true, or the file has not grown for
// quietMs, or timeoutMs has passed; what was read last is returned for the test to judge.
std::vector<unsigned char> WaitForCaptureToSettle(
    const std::string& path, const std::function<bool(const std::vector<unsigned char>&)>& holds,
    DWORD quietMs = 1500, DWORD timeoutMs = 15000);

// Key message lParam flags: a first press, an auto-repeat press, a release.
constexpr LPARAM KeyPressFlags = 0x00000001;
constexpr LPARAM KeyRepeatFlags = 0x40000001;
constexpr LPARAM KeyReleaseFlags = static_cast<LPARAM>(0xC0000001u);

inline LPARAM Point(int x, int y)
{
    return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                               static_cast<uint16_t>(x));
}
