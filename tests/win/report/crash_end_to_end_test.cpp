// A real crash: report_crash_probe.exe starts like the setup program (crash
// filter installed at start) and then runs into an access violation at
// 0xABC. The report server stays away at first, then a stand-in answers
// once with something else, then the project's report server takes the
// report and counts it in its summary. Then a crash in a function of the
// probe's own, run at two bases: one address, named on the summary from
// the probe's symbol file.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <shlwapi.h>
#include <wininet.h>
#include <tlhelp32.h>

#include <string>

#include "test_server.h"
#include "tests/support/benchutil.h"
#include "tests/support/robot.h"
#include "tests/win/report/report_key.h"

namespace {

using namespace report_key;

const char kSentBody[] =
    "log=INSTALLER+ERROR%0A%0DEXCEPTION_ACCESS_VIOLATION%0A%0Dat+00000ABC%0A%0D"
    "Build:+043%0A%0D";

const char kSummaryPassword[] = "crash-test-summary";
// "lead:crash-test-summary" in Base64: any user name will do.
const char kSummaryAuthorization[] = "Authorization: Basic bGVhZDpjcmFzaC10ZXN0LXN1bW1hcnk=";

// GET /reports from the report server on 127.0.0.1: its HTML, or the
// status code in angle brackets when it is not 200.
std::string report_summary()
{
    std::string page = "<no answer>";
    HINTERNET internet = InternetOpenA("report-test", INTERNET_OPEN_TYPE_DIRECT, NULL, NULL, 0);
    HINTERNET connection = InternetConnectA(internet, "127.0.0.1", INTERNET_DEFAULT_HTTP_PORT,
                                            NULL, NULL, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = HttpOpenRequestA(connection, "GET", "/reports", NULL, NULL, NULL,
                                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                             INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTH,
                                         0);
    DWORD status = 0, size = sizeof status;
    if (request != NULL &&
        HttpSendRequestA(request, kSummaryAuthorization, (DWORD)-1, NULL, 0) &&
        HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                       NULL)) {
        page.clear();
        char chunk[4096];
        DWORD read = 0;
        while (InternetReadFile(request, chunk, sizeof chunk, &read) && read > 0)
            page.append(chunk, read);
        if (status != 200)
            page = "<" + std::to_string(status) + ">";
    }
    for (HINTERNET handle : {request, connection, internet}) {
        if (handle != NULL)
            InternetCloseHandle(handle);
    }
    return page;
}

// Where the program of a running process was loaded, or 0.
DWORD program_base(DWORD processId)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    MODULEENTRY32 module = {sizeof module};
    DWORD base = Module32First(snapshot, &module) ? (DWORD)(ULONG_PTR)module.modBaseAddr : 0;
    CloseHandle(snapshot);
    return base;
}

// Starts a crash probe with the command line given; closes the box its
// crash filter shows once `before` (given the process) has run, and
// returns the process handle (NULL on failure, with the test failed).
template <typename Before>
HANDLE crash_probe(const char* name, const char* arguments, Before before)
{
    std::string probe = sibling_path(name);
    std::string commandLine = "\"" + probe + "\" " + arguments;
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION process;
    if (!CreateProcessA(probe.c_str(), &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL,
                        &startup, &process)) {
        ADD_FAILURE() << "cannot start " << commandLine;
        return NULL;
    }
    CloseHandle(process.hThread);
    robot::Robot robot(process.dwProcessId);
    robot.set_answer_boxes(false);
    HWND box = robot.find_message_box(60000);
    EXPECT_NE(nullptr, box) << "no message box from " << name;
    before(process.dwProcessId);
    if (box != nullptr)
        EXPECT_TRUE(robot::click(box, IDOK));
    return process.hProcess;
}

// Whether the box shows an icon: its SS_ICON control holds one. (Message
// boxes always have that control; without an icon it stays empty.)
bool shows_icon(HWND box)
{
    for (HWND child = GetWindow(box, GW_CHILD); child != NULL;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
            continue;
        DWORD_PTR icon = 0;
        if (IsWindowVisible(child) &&
            SendMessageTimeoutA(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &icon) &&
            icon != 0)
            return true;
    }
    return false;
}

TEST(CrashEndToEnd, ReportsTheCrashUntilAcknowledgedThenRemovesTheReportKey)
{
    SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Tervick");
    std::string probe = sibling_path("report_crash_probe.exe");
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION process;
    ASSERT_TRUE(CreateProcessA(probe.c_str(), NULL, NULL, NULL, FALSE, 0, NULL, NULL, &startup,
                               &process))
        << probe;
    CloseHandle(process.hThread);

    robot::Robot robot(process.dwProcessId);
    robot.set_answer_boxes(false);
    HWND box = robot.find_message_box(60000);
    ASSERT_NE(nullptr, box) << "no message box from the crashed program";
    robot::Notice notice = robot::read_message_box(box);
    EXPECT_EQ("Error Notice", notice.caption);
    EXPECT_EQ("An unknown error has occured -- installation aborted", notice.text);
    EXPECT_EQ(std::vector<int>{IDOK}, notice.buttons);
    EXPECT_EQ(nullptr, notice.owner);
    EXPECT_FALSE(shows_icon(box));
    // Nothing is stored while the user has not closed the box.
    Sleep(300);
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, kReportPath));
    ASSERT_TRUE(robot::click(box, IDOK));

    // Nothing listens on port 80: the report stays in the registry and the
    // program keeps trying (one attempt a second in this build).
    ASSERT_TRUE(robot::wait_until([] { return report_value("log03") != "<missing>"; }, 60000));
    EXPECT_EQ("INSTALLER ERROR", report_value("log00"));
    EXPECT_EQ("EXCEPTION_ACCESS_VIOLATION", report_value("log01"));
    EXPECT_EQ("at 00000ABC", report_value("log02"));
    EXPECT_EQ("Build: 043", report_value("log03"));
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(process.hProcess, 2500));
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, kReportPath));

    // Something other than "OK" is no acknowledgement: the program tries
    // again, and the report server gets the very report that was stored.
    TestReportServer standIn;
    ASSERT_TRUE(standIn.start("empty", 1)) << standIn.error();
    std::string raw = standIn.request(1, 20000);
    standIn.stop();
    ASSERT_FALSE(raw.empty()) << "no report arrived at the stand-in";
    HttpRequest request = split_request(raw);
    EXPECT_EQ("POST /vreport.asp HTTP/1.1", request.requestLine) << raw;
    EXPECT_EQ("velt", header_value(request, "User-Agent")) << raw;
    EXPECT_EQ("application/x-www-form-urlencoded", header_value(request, "Content-Type")) << raw;
    EXPECT_EQ("90", header_value(request, "Content-Length")) << raw;
    EXPECT_EQ(kSentBody, request.body);
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, kReportPath));

    TestReportServer server;
    ASSERT_TRUE(server.start_real(kSummaryPassword)) << server.error();
    // Acknowledged: the key goes, its parent stays, the system ends the
    // program for its access violation.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 30000));
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    EXPECT_EQ((DWORD)EXCEPTION_ACCESS_VIOLATION, exitCode);
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, kReportPath));
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, kParentPath));

    // The server kept it once, well-formed, and shows it counted.
    std::string summary = report_summary();
    EXPECT_NE(std::string::npos,
              summary.find("<tr><td>EXCEPTION_ACCESS_VIOLATION</td><td>00000ABC</td>"
                           "<td>043</td><td>1</td>"))
        << summary;
    EXPECT_NE(std::string::npos, summary.find("Malformed reports: 0")) << summary;
}

TEST(CrashEndToEnd, AFaultInTheProgramsOwnCodeIsOneAddressAtAnyBaseNamedOnTheSummary)
{
    SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Tervick");
    // The copy moved to another base, as Windows loads the program on
    // every boot (Wine maps the probe itself at its link-time base).
    DWORD movedBase = 0;
    HANDLE moved = crash_probe("report_crash_probe_moved.exe", "inside",
                               [&](DWORD id) { movedBase = program_base(id); });
    ASSERT_NE(nullptr, moved);
    EXPECT_NE(0u, movedBase);
    EXPECT_NE(0x00400000u, movedBase);
    // No server yet: the report waits in the registry, at the address the
    // fault has at the link-time base.
    ASSERT_TRUE(robot::wait_until([] { return report_value("log03") != "<missing>"; }, 60000));
    std::string at = report_value("log02");
    ASSERT_EQ(11u, at.size()) << at;
    DWORD address = strtoul(at.c_str() + 3, NULL, 16);
    EXPECT_LT(address - 0x00400000u, 0x00100000u) << at << " (loaded at " << movedBase << ")";

    TestReportServer server;
    ASSERT_TRUE(server.start_real(kSummaryPassword,
                                  sibling_path("report_crash_probe.sym").c_str()))
        << server.error();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(moved, 30000));
    CloseHandle(moved);

    // The probe where it was linked: the same fault, the same address.
    DWORD base = 0;
    HANDLE unmoved = crash_probe("report_crash_probe.exe", "inside",
                                 [&](DWORD id) { base = program_base(id); });
    ASSERT_NE(nullptr, unmoved);
    EXPECT_EQ(0x00400000u, base);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(unmoved, 30000));
    CloseHandle(unmoved);

    printf("one fault, loaded at %08lX and at %08lX: %s\n", (unsigned long)movedBase,
           (unsigned long)base, at.c_str());
    std::string summary = report_summary();
    EXPECT_NE(std::string::npos,
              summary.find("<tr><td>EXCEPTION_ACCESS_VIOLATION</td><td>probe_crash_site</td>"
                           "<td>043</td><td>2</td>"))
        << summary;
    size_t row = summary.find(" " + at + "</td><td>043</td><td>2</td>");
    ASSERT_NE(std::string::npos, row) << at << "\n" << summary;
    size_t cell = summary.rfind("<td>", row);
    EXPECT_EQ("<td>probe_crash_site+0x", summary.substr(cell, 23)) << summary.substr(cell, 80);
}

}  // namespace
