// Reads what the system reports about another process's GUI objects, handles and memory, as one JSON object.
//
// Usage: guistat.exe (--caption TEXT | --pid N) [--self-test]
// Exit status: 0 read, 3 no such window or process, 2 bad arguments.
//
// GUI objects are read three ways, since Wine answers some questions with made-up numbers:
// - "gui_resources": GetGuiResources (GDI and USER objects, and their peaks) as the system returns it.
// - "gdi_table": the process's GDI handle table, read with ReadProcessMemory from the address in its PEB
//   (GdiSharedHandleTable), counting the entries in use by object type. Wine keeps this table per process.
// - "windows": the windows the process owns (top-level, hidden ones included, and all their descendants).
// Handles: "handle_count" is GetProcessHandleCount; "handle_list" counts the process's entries in the system's
// handle list (NtQuerySystemInformation SystemHandleInformation).
// --self-test also makes this process create 8 brushes and 2 fonts, then one window, and reports how each way's
// count of its own objects moves, so a report says whether a way can see objects at all.

#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The layout of one GDI handle table entry (24 bytes) and the table's size, as Windows and Wine lay them out.
const size_t kGdiEntries = 0x10000;
const size_t kGdiEntrySize = 24;
const size_t kGdiTypeOffset = 14;
const size_t kGdiUniqueOffset = 12;
// The offset holds for a 32-bit PEB, where the table's address is a 4-byte pointer. The reading
// code fetches exactly 4 bytes to match.
const size_t kPebGdiTableOffset32 = 0x94;

// Matches NtQueryInformationProcess, which is looked up in ntdll.dll at run time. The information
// class is passed as a plain ULONG.
typedef LONG(NTAPI* QueryInformationProcess)(HANDLE, ULONG, PVOID, ULONG, PULONG);

// Either available is true and the counts hold, or it is false, why gives the reason and the
// counts stay 0. inUse is the sum of byType, and stock is the part of inUse that carries the stock
// mark.
struct GdiTable {
    bool available = false;
    std::string why;
    long inUse = 0;
    long stock = 0;
    std::map<int, long> byType;
};

// Counts the entries in use in the GDI handle table of a process (this one or another).
GdiTable readGdiTable(HANDLE process)
{
    GdiTable table;
    // ntdll.dll is already loaded in a Windows process, so GetModuleHandleA finds it and there is
    // nothing to free. The detour through void* keeps compilers from warning about a cast between
    // unlike function types.
    const auto query = reinterpret_cast<QueryInformationProcess>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
    if (query == nullptr) {
        table.why = "no NtQueryInformationProcess";
        return table;
    }
    PROCESS_BASIC_INFORMATION basic{};
    ULONG length = 0;
    // Class 0 is the basic information, which includes the PEB's address. A status of 0 means
    // success.
    if (query(process, 0, &basic, sizeof basic, &length) != 0 || basic.PebBaseAddress == nullptr) {
        table.why = "no PEB address";
        return table;
    }
    DWORD address = 0;
    SIZE_T read = 0;
    // The address belongs to the other process, so it can't be dereferenced here and has to be
    // copied over. A short read is refused as well, since it would leave part of the pointer
    // unset.
    if (!ReadProcessMemory(process, reinterpret_cast<const char*>(basic.PebBaseAddress) + kPebGdiTableOffset32,
                           &address, sizeof address, &read) ||
        read != sizeof address) {
        table.why = "PEB not readable";
        return table;
    }
    if (address == 0) {
        table.why = "no GDI table in the PEB";
        return table;
    }
    // 65536 entries of 24 bytes make 1,572,864 bytes. They are copied in one call and counted from
    // the copy, which avoids a call into the other process per entry.
    std::vector<unsigned char> entries(kGdiEntries * kGdiEntrySize);
    if (!ReadProcessMemory(process, reinterpret_cast<const void*>(static_cast<UINT_PTR>(address)), entries.data(),
                           entries.size(), &read) ||
        read != entries.size()) {
        table.why = "GDI table not readable";
        return table;
    }
    // Set only once the whole table has been copied, so a failure above never passes for a table
    // with no objects.
    table.available = true;
    for (size_t i = 0; i < kGdiEntries; ++i) {
        const unsigned char* entry = &entries[i * kGdiEntrySize];
        const int type = entry[kGdiTypeOffset];
        // A type of 0 marks a free slot.
        if (type == 0)
            continue;
        ++table.inUse;
        ++table.byType[type];
        // This is the low byte of the entry's two-byte unique value, and its top bit marks a stock
        // object. Such an entry has already been counted in inUse and byType, so stock must not be
        // added to them.
        if (entry[kGdiUniqueOffset] & 0x80)
            ++table.stock;
    }
    return table;
}

// The handles a process holds, counted in the system's handle list (NtQuerySystemInformation, class 16), or -1.
long countHandles(DWORD pid)
{
    typedef LONG(NTAPI * QuerySystemInformation)(ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr)
        return -1;
    // The field order and sizes must match what the system writes, because the entries are copied
    // out as raw bytes. The natural padding gives 16 bytes with 4-byte pointers and 24 with 8-byte
    // ones.
    struct Entry { // SYSTEM_HANDLE_ENTRY
        ULONG ownerPid;
        BYTE objectType;
        BYTE flags;
        USHORT value;
        PVOID object;
        ULONG access;
    };
    // The list covers the whole system and its length isn't known beforehand, so the buffer starts
    // at 64 KiB and grows on demand. It at least doubles each time, so the eighth and last attempt
    // has 8 MiB or more.
    std::vector<unsigned char> buffer(1 << 16);
    for (int attempt = 0; attempt < 8; ++attempt) {
        ULONG needed = 0;
        const LONG status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == static_cast<LONG>(0xC0000004)) { // STATUS_INFO_LENGTH_MISMATCH
            // Doubling guarantees progress even if needed came back as 0. The extra 4096 bytes
            // leave room for handles opened between this call and the next.
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
            continue;
        }
        if (status != 0)
            return -1;
        ULONG count = 0;
        std::memcpy(&count, buffer.data(), sizeof count);
        // The count takes 4 bytes, but the entries are aligned for their pointer, so with 8-byte
        // pointers they start at 8 and not at 4.
        const size_t first = sizeof(ULONG_PTR) > 4 ? 8 : 4;
        // Keeps the loop below inside the buffer, whatever count the system reported.
        if (first + count * sizeof(Entry) > buffer.size())
            return -1;
        long mine = 0;
        for (ULONG i = 0; i < count; ++i) {
            Entry entry;
            std::memcpy(&entry, buffer.data() + first + i * sizeof(Entry), sizeof entry);
            if (entry.ownerPid == pid)
                ++mine;
        }
        return mine;
    }
    // Every attempt found the buffer too small. The caller prints -1 as null, which keeps it apart
    // from a true count of 0.
    return -1;
}

struct GuiResources {
    DWORD gdi = 0, user = 0, gdiPeak = 0, userPeak = 0;
};

// GetGuiResources returns 0 on failure too, so a 0 here can mean either no objects or no answer.
GuiResources readGuiResources(HANDLE process)
{
    GuiResources r;
    r.gdi = GetGuiResources(process, GR_GDIOBJECTS);
    r.user = GetGuiResources(process, GR_USEROBJECTS);
    r.gdiPeak = GetGuiResources(process, 2);  // GR_GDIOBJECTS_PEAK
    r.userPeak = GetGuiResources(process, 4); // GR_USEROBJECTS_PEAK
    return r;
}

// Travels through the enumeration callbacks as their LPARAM: pid goes in, the two counts come out.
// all includes the top-level windows, so one window with 23 children gives topLevel 1 and all 24.
struct WindowCount {
    DWORD pid = 0;
    long topLevel = 0;
    long all = 0;
};

// EnumChildWindows visits grandchildren and deeper levels itself, so this must not recurse or they
// would be counted twice. A descendant is counted by the owner of its top-level window, whichever
// process created it.
BOOL CALLBACK countChild(HWND, LPARAM param)
{
    ++reinterpret_cast<WindowCount*>(param)->all;
    return TRUE;
}

// Returns TRUE for foreign windows too, as FALSE would end the enumeration before the process's
// remaining windows were seen.
BOOL CALLBACK countTopLevel(HWND hwnd, LPARAM param)
{
    auto* count = reinterpret_cast<WindowCount*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == count->pid) {
        ++count->topLevel;
        ++count->all;
        EnumChildWindows(hwnd, countChild, param);
    }
    return TRUE;
}

WindowCount countWindows(DWORD pid)
{
    WindowCount count;
    count.pid = pid;
    EnumWindows(countTopLevel, reinterpret_cast<LPARAM>(&count));
    return count;
}

// why is pasted in without JSON escaping, so the reasons set in readGdiTable must contain no
// quotes or backslashes.
std::string gdiTableJson(const GdiTable& table)
{
    std::string out = "{\"available\": ";
    out += table.available ? "true" : "false";
    if (!table.available)
        return out + ", \"why\": \"" + table.why + "\"}";
    out += ", \"in_use\": " + std::to_string(table.inUse) + ", \"stock\": " + std::to_string(table.stock) +
           ", \"by_type\": {";
    bool first = true;
    // The map is ordered by type, so two reports list the types in the same order. The type is a
    // single byte, so a key has four characters: type 5 becomes "0x05".
    for (const auto& [type, n] : table.byType) {
        char key[16];
        std::snprintf(key, sizeof key, "0x%02x", type);
        out += std::string(first ? "" : ", ") + "\"" + key + "\": " + std::to_string(n);
        first = false;
    }
    return out + "}}";
}

std::string guiResourcesJson(const GuiResources& r)
{
    return "{\"gdi\": " + std::to_string(r.gdi) + ", \"user\": " + std::to_string(r.user) +
           ", \"gdi_peak\": " + std::to_string(r.gdiPeak) + ", \"user_peak\": " + std::to_string(r.userPeak) + "}";
}

// Creates objects in this process and reports how each way of counting sees them.
std::string selfTest()
{
    HANDLE self = GetCurrentProcess();
    const DWORD pid = GetCurrentProcessId();
    // The first calls into USER and GDI set up objects of their own (the screen's DC among them): made before
    // anything is counted.
    const long windowsBefore = countWindows(pid).all;
    // Deleted at once, so that only the lasting set-up of GDI stays in the "before" figures.
    DeleteObject(CreateSolidBrush(RGB(1, 1, 1)));
    const GuiResources resourcesBefore = readGuiResources(self);
    const GdiTable tableBefore = readGdiTable(self);
    DWORD apiHandlesBefore = 0;
    GetProcessHandleCount(self, &apiHandlesBefore);
    const long listedHandlesBefore = countHandles(pid);
    // Events are kernel handles and not GDI objects, so they test the two handle counts alone.
    // They stay open until both counts have been read again, and are closed before the GDI part
    // starts.
    std::vector<HANDLE> events;
    for (int i = 0; i < 5; ++i)
        events.push_back(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    DWORD apiHandlesAfter = 0;
    GetProcessHandleCount(self, &apiHandlesAfter);
    const long listedHandlesAfter = countHandles(pid);
    for (HANDLE event : events)
        CloseHandle(event);

    std::vector<HGDIOBJ> objects;
    for (int i = 0; i < 8; ++i)
        objects.push_back(CreateSolidBrush(RGB(i, 2 * i, 3 * i)));
    // Read before the fonts are made, so the brushes' share shows by itself: a table that sees
    // every object moves by 8 here and by 10 after the fonts.
    const GdiTable tableWithBrushes = readGdiTable(self);
    for (int i = 0; i < 2; ++i)
        objects.push_back(CreateFontA(-13 - i, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial"));
    const GuiResources resourcesAfter = readGuiResources(self);
    const GdiTable tableAfter = readGdiTable(self);
    // STATIC is a system class, so no class needs registering, and without WS_VISIBLE the window
    // never appears on screen. It is created after resourcesAfter and tableAfter are read, which
    // keeps its effect out of the GDI figures.
    HWND window = CreateWindowExA(0, "STATIC", "guistat self-test", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    const GuiResources resourcesWithWindow = readGuiResources(self);
    const GdiTable tableWithWindow = readGdiTable(self);
    const long windowsAfter = countWindows(pid).all;
    for (HGDIOBJ object : objects)
        DeleteObject(object);
    if (window != nullptr)
        DestroyWindow(window);
    // Read after the clean-up, to show whether deleted objects leave the table: the delta is then
    // back at 0.
    const GdiTable tableDeleted = readGdiTable(self);

    // The DWORD counts are turned into long before subtracting, since a drop from 5 to 3 would
    // otherwise wrap to 4294967294. Only gdi_table_delta turns to null when a table is
    // unavailable. The other table deltas are then worked out from counts of 0, so read them
    // together with that field.
    return "{\"created_gdi\": 10, \"created_windows\": " + std::to_string(window != nullptr ? 1 : 0) +
           ", \"gui_resources_gdi_delta\": " +
           std::to_string(static_cast<long>(resourcesAfter.gdi) - static_cast<long>(resourcesBefore.gdi)) +
           ", \"gui_resources_user_delta\": " +
           std::to_string(static_cast<long>(resourcesAfter.user) - static_cast<long>(resourcesBefore.user)) +
           ", \"gui_resources_user_delta_window\": " +
           std::to_string(static_cast<long>(resourcesWithWindow.user) - static_cast<long>(resourcesAfter.user)) +
           ", \"gdi_table_before\": " + std::to_string(tableBefore.inUse) +
           ", \"gdi_table_delta\": " +
           (tableBefore.available && tableAfter.available ? std::to_string(tableAfter.inUse - tableBefore.inUse)
                                                          : std::string("null")) +
           ", \"gdi_table_delta_brushes\": " + std::to_string(tableWithBrushes.inUse - tableBefore.inUse) +
           ", \"gdi_table_delta_window\": " + std::to_string(tableWithWindow.inUse - tableAfter.inUse) +
           ", \"gdi_table_delta_deleted\": " + std::to_string(tableDeleted.inUse - tableBefore.inUse) +
           ", \"created_handles\": 5, \"handle_count_api_delta\": " +
           std::to_string(static_cast<long>(apiHandlesAfter) - static_cast<long>(apiHandlesBefore)) +
           ", \"handle_list_delta\": " +
           (listedHandlesBefore >= 0 && listedHandlesAfter >= 0 ? std::to_string(listedHandlesAfter - listedHandlesBefore)
                                                                : std::string("null")) +
           ", \"windows_delta\": " + std::to_string(windowsAfter - windowsBefore) + "}";
}

} // namespace

int main(int argc, char** argv)
{
    std::string caption;
    DWORD pid = 0;
    bool wantSelfTest = false;
    for (int i = 1; i < argc; ++i) {
        // An option that lacks its value falls through to the usage message. The number after
        // --pid is parsed with base 0, so 500 and 0x1F4 name the same process.
        if (std::strcmp(argv[i], "--caption") == 0 && i + 1 < argc)
            caption = argv[++i];
        else if (std::strcmp(argv[i], "--pid") == 0 && i + 1 < argc)
            pid = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 0));
        else if (std::strcmp(argv[i], "--self-test") == 0)
            wantSelfTest = true;
        else {
            std::fprintf(stderr, "usage: guistat.exe (--caption TEXT | --pid N) [--self-test]\n");
            return 2;
        }
    }
    // A caption takes precedence over --pid: if no window has it, pid is reset to 0 and the given
    // number isn't used instead. FindWindowA compares the whole title, ignoring case, and looks at
    // top-level windows only.
    if (!caption.empty()) {
        HWND hwnd = FindWindowA(nullptr, caption.c_str());
        if (hwnd != nullptr)
            GetWindowThreadProcessId(hwnd, &pid);
        else
            pid = 0;
    }
    // Runs before the target is checked, so its result is reported even when no process is found.
    // With --self-test alone the output holds the result and the exit status is still 3.
    std::string selfTestJson = wantSelfTest ? selfTest() : std::string("null");
    if (pid == 0) {
        std::printf("{\"found\": false, \"self_test\": %s}\n", selfTestJson.c_str());
        return 3;
    }
    // The query right serves the counts of GUI objects and handles, and the read right is what
    // ReadProcessMemory needs for the PEB and the GDI table.
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (process == nullptr) {
        std::printf("{\"found\": false, \"pid\": %lu, \"error\": \"OpenProcess failed with %lu\", \"self_test\": %s}\n",
                    pid, GetLastError(), selfTestJson.c_str());
        return 3;
    }

    const GuiResources resources = readGuiResources(process);
    const GdiTable table = readGdiTable(process);
    const WindowCount windows = countWindows(pid);
    DWORD handles = 0;
    const bool haveHandles = GetProcessHandleCount(process, &handles) != 0;
    const long listedHandles = countHandles(pid);
    // The extended structure is passed as the basic one, and its size tells the system to fill
    // PrivateUsage as well.
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    const bool haveMemory =
        GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory) != 0;
    CloseHandle(process);

    // The object is printed piece by piece on one line. Each piece but the last ends in a comma,
    // so a new field has to go before self_test.
    std::printf("{\"found\": true, \"pid\": %lu, \"gui_resources\": %s, \"gdi_table\": %s, ", pid,
                guiResourcesJson(resources).c_str(), gdiTableJson(table).c_str());
    std::printf("\"windows\": {\"top_level\": %ld, \"all\": %ld}, ", windows.topLevel, windows.all);
    // A reading that failed is printed as null, so that a 0 in the report is a real count.
    if (haveHandles)
        std::printf("\"handle_count\": %lu, ", handles);
    else
        std::printf("\"handle_count\": null, ");
    if (listedHandles >= 0)
        std::printf("\"handle_list\": %ld, ", listedHandles);
    else
        std::printf("\"handle_list\": null, ");
    if (haveMemory)
        std::printf("\"memory\": {\"working_set\": %lu, \"peak_working_set\": %lu, \"pagefile\": %lu, "
                    "\"peak_pagefile\": %lu, \"private\": %lu}, ",
                    static_cast<unsigned long>(memory.WorkingSetSize),
                    static_cast<unsigned long>(memory.PeakWorkingSetSize),
                    static_cast<unsigned long>(memory.PagefileUsage),
                    static_cast<unsigned long>(memory.PeakPagefileUsage),
                    static_cast<unsigned long>(memory.PrivateUsage));
    else
        std::printf("\"memory\": null, ");
    std::printf("\"self_test\": %s}\n", selfTestJson.c_str());
    return 0;
}
