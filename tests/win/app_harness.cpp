#include "tests/win/app_harness.h"

#include <commctrl.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/main_window_win.h"
#include "app/synth_state.h"
#include "audio/audio_out_win.h"

namespace {

// SetUp does not empty this, so boxes from an earlier test stay until they are taken.
std::vector<ClosedBox> closedBoxes;
UINT_PTR boxTimer = 0;

BOOL CALLBACK CloseOneBox(HWND candidate, LPARAM)
{
    char className[64] = {};
    GetClassNameA(candidate, className, sizeof className);
    // #32770 is the system's window class for dialogs, message boxes included. Returning TRUE goes
    // on to the next window.
    if (std::string(className) != "#32770" || !IsWindowVisible(candidate))
        return TRUE;
    ClosedBox box;
    char text[512] = {};
    GetWindowTextA(candidate, text, sizeof text);
    box.caption = text;
    // Without this, a box that has no label would report its caption as its text.
    text[0] = '\0';
    GetWindowTextA(GetDlgItem(candidate, 0xFFFF), text, sizeof text);  // the message's label
    box.text = text;
    closedBoxes.push_back(box);
    SendMessageA(candidate, WM_COMMAND, IDOK, 0);
    return TRUE;
}

// Runs inside any modal loop too, so a message box never holds a test up.
void CALLBACK CloseMessageBoxes(HWND, UINT, UINT_PTR, DWORD)
{
    EnumThreadWindows(GetCurrentThreadId(), CloseOneBox, 0);
}

bool classRegistered = false;

// Prints module plus offset, which stays comparable when the module loads at another address. An
// address in no module shows "?" and itself as the offset.
void PrintAddress(const void* address)
{
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &module))
        GetModuleFileNameA(module, name, MAX_PATH);
    std::fprintf(stderr, "  %p %s+0x%llx\n", address, name,
                 static_cast<unsigned long long>(static_cast<const char*>(address) - reinterpret_cast<const char*>(module)));
}

// A crash ends the test program at once with the frames that led to it, instead of waiting on
// a debugger.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception)
{
    std::fprintf(stderr, "crash: exception 0x%lx at\n", exception->ExceptionRecord->ExceptionCode);
    PrintAddress(exception->ExceptionRecord->ExceptionAddress);
    // A copy, because each unwinding step overwrites it with the caller's registers.
    CONTEXT context = *exception->ContextRecord;
    for (int frame = 0; frame < 32 && context.Rip != 0; ++frame) {
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
        if (function == nullptr) {
            // A function without unwind data is a leaf that has not moved the stack pointer, so
            // the return address lies right at Rsp.
            context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
            context.Rsp += 8;
        } else {
            void* handlerData = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                             &establisher, nullptr);
        }
        if (context.Rip != 0)
            PrintAddress(reinterpret_cast<const void*>(context.Rip));
    }
    std::fflush(stderr);
    ExitProcess(3);
}

// The comma expression installs the filter during static initialization, before any test runs.
const bool crashReporter = (SetUnhandledExceptionFilter(ReportCrash), true);

// The threads of this process as the host system counts them (this platform's own threads
// included).
int ThreadsOfThisProcess()
{
    int count = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("Z:\\proc\\self\\task\\*", &found);
    if (search == INVALID_HANDLE_VALUE)
        return -1;
    do {
        count += found.cFileName[0] != '.';
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

// The sound device's threads end a moment after the last window closed it; a process that ends
// while one of them is still ending can crash on the way out under this platform. The test
// program ends only once its number of threads has stayed the same for a while.
class ThreadsSettleBeforeExit : public ::testing::Environment {
public:
    void TearDown() override
    {
        DWORD start = GetTickCount();
        DWORD changed = start;
        int threads = ThreadsOfThisProcess();
        while (GetTickCount() - changed < 300 && GetTickCount() - start < 5000) {
            Sleep(10);
            int now = ThreadsOfThisProcess();
            if (now != threads) {
                threads = now;
                changed = GetTickCount();
            }
        }
    }
};

::testing::Environment* const threadsSettle = ::testing::AddGlobalTestEnvironment(new ThreadsSettleBeforeExit);

}  // namespace

std::vector<ClosedBox> TakeClosedBoxes()
{
    std::vector<ClosedBox> boxes;
    boxes.swap(closedBoxes);
    return boxes;
}

std::vector<unsigned char> WaitForCaptureToSettle(
    const std::string& path, const std::function<bool(const std::vector<unsigned char>&)>& holds,
    DWORD quietMs, DWORD timeoutMs)
{
    std::vector<unsigned char> bytes;
    DWORD start = GetTickCount();
    DWORD grew = start;
    for (bool first = true;; first = false) {
        // The file only grows: bytes of the same length are the same bytes.
        std::ifstream file(path, std::ios::binary);
        std::vector<unsigned char> now((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        DWORD at = GetTickCount();
        if (first || now.size() != bytes.size()) {
            bytes.swap(now);
            grew = at;
            if (holds(bytes))
                return bytes;
        }
        if (at - grew >= quietMs || at - start >= timeoutMs)
            return bytes;
        Sleep(20);
    }
}

void AppTest::SetUp()
{
    // Has to precede the creation, since the new window's handle is read back from synth below.
    synth = SynthState{};
    if (boxTimer == 0)
        boxTimer = SetTimer(nullptr, 0, 50, CloseMessageBoxes);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!classRegistered) {
        LoadCommonControls();
        ASSERT_NE(RegisterMainClass(instance, MainWndProc, "keyboard"), 0);
        classRegistered = true;
    }
    ASSERT_EQ(CreateMainWindow(instance, SW_SHOWNORMAL, "keyboard"), 1);
    window = static_cast<HWND>(synth.mainWindow);
    ASSERT_TRUE(IsWindow(window));
    SetForegroundWindow(window);
    SetFocus(window);
}

void AppTest::TearDown()
{
    if (window != nullptr && IsWindow(window))
        CloseWindow();
    soundBlockAllocator = AllocateSoundBlock;
}

void AppTest::CloseWindow()
{
    // The quit message must be pumped out here, or the next test would find it in the queue.
    SendMessageA(window, WM_CLOSE, 0, 0);
    // The quit message that the destruction posts ends the test's own pumping.
    PumpUntil([&] { return quitSeen; }, 2000);
    window = nullptr;
}

bool AppTest::PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32.
        if (GetTickCount() - start > timeoutMs)
            return false;
        MSG message;
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Waits at most 5 ms, so a condition that depends on time is tested again even when no
            // message comes.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            continue;
        }
        if (message.message == WM_QUIT) {
            quitSeen = true;
            quitCode = message.wParam;
            continue;
        }
        if (message.message == MM_WOM_DONE && message.hwnd == window && window != nullptr) {
            ++buffersDone;
            headersDone.push_back(reinterpret_cast<const WAVEHDR*>(message.lParam));
        }
        if (message.message == WM_RECORDFAILED && message.hwnd == window)
            ++recordFailedNotices;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

void AppTest::PumpFor(DWORD ms)
{
    DWORD start = GetTickCount();
    // The extra second keeps the timeout from striking before the condition holds.
    PumpUntil([&] { return GetTickCount() - start >= ms; }, ms + 1000);
}

bool AppTest::PumpBuffers(int count, DWORD timeoutMs)
{
    // Counts from now: with 3 buffers back and count 2, the target is 5.
    int target = buffersDone + count;
    return PumpUntil([&] { return buffersDone >= target; }, timeoutMs);
}

std::string AppTest::Text(HWND control) const
{
    char text[1024] = {};
    GetWindowTextA(control, text, sizeof text);
    return text;
}

std::string AppTest::StatusText() const
{
    // In simple mode the bar has the one text; this platform reads it back as part 0.
    char text[256] = {};
    SendMessageA(Child(1600), SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
    return text;
}
