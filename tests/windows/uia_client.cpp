// A small UI Automation client, as a screen reader is one: starts the Standalone, finds
// its window and prints every element UI Automation lists under it, one a line:
// "control type<TAB>name<TAB>value". Each call that fails is printed with its HRESULT,
// so what the system's UI Automation allows is on record.
// Usage: brummel-uia-client "path\to\The Brummel.exe"
// MinGW's uiautomationclient.h declares no client interfaces: the few used here are
// declared below in the order of the system's vtables (the slots not called are
// placeholders).

#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

namespace
{
// {30cbe57d-d9d0-452a-ab13-7ac5ac4825ee}
const IID iidAutomation = { 0x30cbe57d, 0xd9d0, 0x452a, { 0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee } };
// {ff48dba4-60ef-4201-aa87-54103eef594e}
const CLSID clsidAutomation = { 0xff48dba4, 0x60ef, 0x4201, { 0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e } };

// The identifiers are the system's own numbers. Both ways of listing, the COM objects and the flat
// functions, ask with the same ones.
constexpr long namePropertyId = 30005;
constexpr long controlTypePropertyId = 30003;
constexpr long valueValuePropertyId = 30045;
constexpr long isValuePatternAvailablePropertyId = 30043;
constexpr int treeScopeDescendants = 4;

// Only created, passed to findAll and released, so it needs no methods of its own beyond those of
// IUnknown.
struct Condition : public IUnknown
{
};

struct Element;

struct ElementArray : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE getLength (int* length) = 0;
    // The element comes with a reference that the caller has to release, as listElements does at
    // the end of each pass.
    virtual HRESULT STDMETHODCALLTYPE getElement (int index, Element** element) = 0;
};

// A call goes by position in the vtable, not by name. IUnknown takes slots 0 to 2, so findAll is
// slot 6 and getCurrentPropertyValue slot 10. Removing or reordering a line above them would
// silently call another function.
struct Element : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE setFocus() = 0;
    virtual HRESULT STDMETHODCALLTYPE getRuntimeId (void*) = 0;
    virtual HRESULT STDMETHODCALLTYPE findFirst (int scope, Condition* condition, Element** found) = 0;
    virtual HRESULT STDMETHODCALLTYPE findAll (int scope, Condition* condition, ElementArray** found) = 0;
    virtual HRESULT STDMETHODCALLTYPE findFirstBuildCache() = 0;
    virtual HRESULT STDMETHODCALLTYPE findAllBuildCache() = 0;
    virtual HRESULT STDMETHODCALLTYPE buildUpdatedCache() = 0;
    virtual HRESULT STDMETHODCALLTYPE getCurrentPropertyValue (long propertyId, VARIANT* value) = 0;
};

// The same rule holds here: elementFromHandle must stay in slot 6 and createTrueCondition in slot
// 21. The methods declared without parameters only hold their places. Calling one needs its real
// signature first.
struct Automation : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE compareElements() = 0;
    virtual HRESULT STDMETHODCALLTYPE compareRuntimeIds() = 0;
    virtual HRESULT STDMETHODCALLTYPE getRootElement (Element** root) = 0;
    virtual HRESULT STDMETHODCALLTYPE elementFromHandle (HWND window, Element** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE elementFromPoint() = 0;
    virtual HRESULT STDMETHODCALLTYPE getFocusedElement (Element** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE getRootElementBuildCache() = 0;
    virtual HRESULT STDMETHODCALLTYPE elementFromHandleBuildCache() = 0;
    virtual HRESULT STDMETHODCALLTYPE elementFromPointBuildCache() = 0;
    virtual HRESULT STDMETHODCALLTYPE getFocusedElementBuildCache() = 0;
    virtual HRESULT STDMETHODCALLTYPE createTreeWalker() = 0;
    virtual HRESULT STDMETHODCALLTYPE getControlViewWalker() = 0;
    virtual HRESULT STDMETHODCALLTYPE getContentViewWalker() = 0;
    virtual HRESULT STDMETHODCALLTYPE getRawViewWalker() = 0;
    virtual HRESULT STDMETHODCALLTYPE getRawViewCondition() = 0;
    virtual HRESULT STDMETHODCALLTYPE getControlViewCondition() = 0;
    virtual HRESULT STDMETHODCALLTYPE getContentViewCondition() = 0;
    virtual HRESULT STDMETHODCALLTYPE createCacheRequest() = 0;
    virtual HRESULT STDMETHODCALLTYPE createTrueCondition (Condition** condition) = 0;
};

// Carries the search through EnumWindows: process is set before the search, window stays nullptr
// until findMainWindow has a match.
struct FoundWindow
{
    DWORD process;
    HWND window;
};

// EnumWindows calls this for one top-level window after another. TRUE asks for the next one, FALSE
// ends the enumeration at the match.
BOOL CALLBACK findMainWindow (HWND window, LPARAM parameter)
{
    auto& found = *reinterpret_cast<FoundWindow*> (parameter);
    DWORD process = 0;
    GetWindowThreadProcessId (window, &process);
    wchar_t title[64] = {};
    GetWindowTextW (window, title, 64);

    // All three conditions count: the process keeps out another running copy, visibility and the
    // title keep out helper windows and splash screens of the same process. The title must match
    // in full, so a suffix added to it would end in the "no window" failure.
    if (process == found.process && IsWindowVisible (window) && std::wstring (title) == L"The Brummel")
    {
        found.window = window;
        return FALSE;
    }
    return TRUE;
}

std::string utf8 (const wchar_t* text)
{
    // A null BSTR is a valid empty string, so it gives empty text.
    if (text == nullptr)
        return {};
    // With length -1 the size includes the terminator. For "é" it is 3, so the string gets 2
    // characters, and the second call writes its third byte, a zero, onto the string's own
    // terminator. A failed conversion gives size 0 and an empty string.
    const int size = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out ((size_t) (size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        WideCharToMultiByte (CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// Turns a property's value into one column of the output. Control types arrive as VT_I4 and stay
// numbers, 50000 for a button. The word "true" is also compared by the callers that decide whether
// to ask for a value, so its spelling matters.
std::string describe (const VARIANT& value)
{
    if (value.vt == VT_BSTR)
        return utf8 (value.bstrVal);
    if (value.vt == VT_I4)
        return std::to_string (value.lVal);
    if (value.vt == VT_BOOL)
        return value.boolVal != VARIANT_FALSE ? "true" : "false";
    // UI Automation marks an unsupported property with a reserved object, which arrives as
    // VT_UNKNOWN. It is printed like an empty value.
    if (value.vt == VT_EMPTY || value.vt == VT_UNKNOWN)
        return "(none)";
    return "(type " + std::to_string (value.vt) + ")";
}

std::string property (Element& element, long id)
{
    VARIANT value;
    VariantInit (&value);
    // A failure becomes the column's text instead of ending the listing. It is written in decimal:
    // E_FAIL, 0x80004005, shows as 2147500037. describe copies the text, so the VARIANT can be
    // cleared before the return.
    const HRESULT result = element.getCurrentPropertyValue (id, &value);
    std::string text = FAILED (result) ? "(error " + std::to_string ((unsigned long) result) + ")" : describe (value);
    VariantClear (&value);
    return text;
}

// Prints only on failure and hands the outcome on, so calls can be chained with && and the first
// one that fails is the one reported.
bool succeeded (HRESULT result, const char* what)
{
    if (SUCCEEDED (result))
        return true;
    std::printf ("FAILED %s: HRESULT 0x%08lx\n", what, (unsigned long) result);
    return false;
}

// UI Automation's flat client functions, from the same library: what is left to a client
// where the COM object cannot be made.
struct TrueCondition
{
    // The type is the first field of the system's condition structures and tells them apart. A
    // condition that is true for every node needs nothing after it.
    int type = 0; // ConditionType_True
};

// Passed by address to the library, so the order and types of the fields must match the system's
// UiaCacheRequest exactly.
struct CacheRequest
{
    TrueCondition* viewCondition;
    int scope; // TreeScope_Element
    long* properties;
    int propertyCount;
    long* patterns;
    int patternCount;
    int elementMode; // AutomationElementMode_Full
};

using Node = HANDLE;
using NodeFromHandle = HRESULT (WINAPI*) (HWND, Node*);
using GetPropertyValue = HRESULT (WINAPI*) (Node, long, VARIANT*);
using Navigate = HRESULT (WINAPI*) (Node, int, TrueCondition*, CacheRequest*, SAFEARRAY**, BSTR*);
using NodeFromVariant = HRESULT (WINAPI*) (VARIANT*, Node*);
using NodeRelease = BOOL (WINAPI*) (Node);

// The library's functions, looked up at run time by listWithCoreClient, which checks all five
// pointers before it uses any method. The methods call them without checking again.
struct CoreClient
{
    NodeFromHandle nodeFromHandle;
    GetPropertyValue getPropertyValue;
    Navigate navigate;
    NodeFromVariant nodeFromVariant;
    NodeRelease release;

    // Works as the free function of the same name does, for a node handle in place of an element.
    std::string property (Node node, long id) const
    {
        VARIANT value;
        VariantInit (&value);
        const HRESULT result = getPropertyValue (node, id, &value);
        std::string text = FAILED (result) ? "(error " + std::to_string ((unsigned long) result) + ")" : describe (value);
        VariantClear (&value);
        return text;
    }

    // The first child or the next sibling, or nullptr.
    Node step (Node from, int direction) const
    {
        // The condition lets every node through, and the request covers the found node alone
        // (scope 1) with no properties fetched ahead. That is why property asks for each one
        // separately.
        TrueCondition all;
        CacheRequest request { &all, 1, nullptr, 0, nullptr, 0, 1 };
        SAFEARRAY* data = nullptr;
        BSTR structure = nullptr;
        // Printed and flushed before the call, so that if the call hangs, the last line of the
        // output names it.
        std::printf ("UiaNavigate(%s)\n", direction == 3 ? "first child" : "next sibling");
        std::fflush (stdout);
        const HRESULT result = navigate (from, direction, &all, &request, &data, &structure);
        if (FAILED (result))
            std::printf ("FAILED UiaNavigate(%d): HRESULT 0x%08lx\n", direction, (unsigned long) result);

        Node found = nullptr;
        if (SUCCEEDED (result) && data != nullptr)
        {
            // The result is a two-dimensional array with the requested node at [0, 0]. found stays
            // nullptr if the element cannot be read. After a failed navigation the caller sees the
            // same nullptr as at the end of the siblings, and only the printed line tells them
            // apart.
            LONG index[2] = { 0, 0 };
            VARIANT first;
            VariantInit (&first);
            if (SUCCEEDED (SafeArrayGetElement (data, index, &first)))
                nodeFromVariant (&first, &found);
            VariantClear (&first);
        }
        if (data != nullptr)
            SafeArrayDestroy (data);
        SysFreeString (structure);
        return found;
    }

    // Walks the tree depth first: a node is printed, then everything below it, then its next
    // sibling. Each node that step returns is released here once, while the node passed in stays
    // the caller's. count grows by one per node at every depth.
    void list (Node node, int depth, int& count) const
    {
        for (Node child = step (node, 3); child != nullptr; ++count)
        {
            // An error text or "(none)" is not "true" either, so the value is asked for only when
            // the pattern is surely there.
            const bool hasValue = property (child, isValuePatternAvailablePropertyId) == "true";
            // The width argument pads an empty string, which indents by two spaces per level. The
            // temporary strings behind c_str() live until the whole printf call is done.
            std::printf ("%*s%s\t%s\t%s\n", depth * 2, "", property (child, controlTypePropertyId).c_str(),
                         property (child, namePropertyId).c_str(), hasValue ? property (child, valueValuePropertyId).c_str() : "");
            list (child, depth + 1, count);
            // The sibling is found from this child, so this must come before the child's release.
            const Node next = step (child, 1);
            release (child);
            child = next;
        }
    }
};

int listWithCoreClient (HWND window)
{
    const HMODULE library = LoadLibraryW (L"uiautomationcore.dll");
    // A library that did not load gives nullptr for each name, so the one check below covers that
    // case as well as a missing function.
    const auto find = [library] (const char* name) { return library != nullptr ? (void*) GetProcAddress (library, name) : nullptr; };
    const CoreClient client { (NodeFromHandle) find ("UiaNodeFromHandle"), (GetPropertyValue) find ("UiaGetPropertyValue"),
                              (Navigate) find ("UiaNavigate"), (NodeFromVariant) find ("UiaHUiaNodeFromVariant"),
                              (NodeRelease) find ("UiaNodeRelease") };
    if (client.nodeFromHandle == nullptr || client.getPropertyValue == nullptr || client.navigate == nullptr
        || client.nodeFromVariant == nullptr || client.release == nullptr)
    {
        std::printf ("FAILED uiautomationcore.dll lacks a client function\n");
        return 2;
    }

    Node root = nullptr;
    if (! succeeded (client.nodeFromHandle (window, &root), "UiaNodeFromHandle") || root == nullptr)
        return 2;

    // The window's own line is not counted: the count starts with its children.
    std::printf ("window\t%s\t%s\n", client.property (root, namePropertyId).c_str(), client.property (root, controlTypePropertyId).c_str());
    int count = 0;
    client.list (root, 1, count);
    std::printf ("elements\t%d\n", count);
    client.release (root);
    // A window without a single element counts as a failure here.
    return count > 0 ? 0 : 2;
}

int listElements (HWND window)
{
    // Only a failure to create the COM object leads to the flat functions. Once it exists, a later
    // failure is reported and gives status 2.
    Automation* automation = nullptr;
    if (! succeeded (CoCreateInstance (clsidAutomation, nullptr, CLSCTX_INPROC_SERVER, iidAutomation, (void**) &automation),
                     "CoCreateInstance(CLSID_CUIAutomation)"))
        return listWithCoreClient (window);

    int status = 2;
    Element* root = nullptr;
    Condition* all = nullptr;
    ElementArray* found = nullptr;

    if (succeeded (automation->elementFromHandle (window, &root), "IUIAutomation::ElementFromHandle") && root != nullptr)
    {
        // The columns here are name and then control type, the reverse of the element lines below.
        std::printf ("window\t%s\t%s\n", property (*root, namePropertyId).c_str(), property (*root, controlTypePropertyId).c_str());

        if (succeeded (automation->createTrueCondition (&all), "IUIAutomation::CreateTrueCondition")
            && succeeded (root->findAll (treeScopeDescendants, all, &found), "IUIAutomationElement::FindAll") && found != nullptr)
        {
            int length = 0;
            found->getLength (&length);
            std::printf ("elements\t%d\n", length);

            // findAll returns the descendants as one flat list, so these lines carry no
            // indentation, unlike those of CoreClient::list. An element that cannot be fetched is
            // reported and skipped.
            for (int i = 0; i < length; ++i)
            {
                Element* element = nullptr;
                if (! succeeded (found->getElement (i, &element), "IUIAutomationElementArray::GetElement") || element == nullptr)
                    continue;

                const bool hasValue = property (*element, isValuePatternAvailablePropertyId) == "true";
                std::printf ("%s\t%s\t%s\n", property (*element, controlTypePropertyId).c_str(),
                             property (*element, namePropertyId).c_str(),
                             hasValue ? property (*element, valueValuePropertyId).c_str() : "");
                element->Release();
            }
            status = 0;
        }
    }

    // Every path after the object's creation ends here, so whatever was obtained is released once.
    // The pointers never filled are still nullptr.
    for (IUnknown* object : { (IUnknown*) found, (IUnknown*) all, (IUnknown*) root, (IUnknown*) automation })
        if (object != nullptr)
            object->Release();
    return status;
}
} // namespace

int wmain (int argc, wchar_t** argv)
{
    if (argc != 2)
    {
        std::printf ("usage: brummel-uia-client \"path\\to\\The Brummel.exe\"\n");
        return 2;
    }

    // CreateProcessW may write into the command line, so it gets a string of our own to change.
    // The quotes keep a path with spaces together as one argument.
    std::wstring command = L"\"" + std::wstring (argv[1]) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION standalone = {};
    if (! CreateProcessW (argv[1], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &standalone))
    {
        std::printf ("FAILED CreateProcess: error %lu\n", GetLastError());
        return 2;
    }

    // The window comes up in the Standalone's own time.
    FoundWindow found { standalone.dwProcessId, nullptr };
    // At most 600 waits of 100 ms, about 60 seconds, and the loop ends as soon as a window is
    // found.
    for (int i = 0; i < 600 && found.window == nullptr; ++i)
    {
        Sleep (100);
        EnumWindows (findMainWindow, (LPARAM) &found);
    }

    int status = 2;
    if (found.window == nullptr)
        std::printf ("FAILED no window titled The Brummel\n");
    else
    {
        // A call that never returns is an answer too: it is reported, not waited for.
        struct Listing
        {
            // The thread's input and its result. The status starts at 2, so a thread that could
            // not initialise COM reports failure.
            HWND window;
            int status = 2;
        } listing { found.window };
        const auto list = [] (void* parameter) -> DWORD {
            auto& l = *static_cast<Listing*> (parameter);
            // COM is initialised per thread, so this has to happen on the thread that makes the
            // calls, not in wmain.
            if (succeeded (CoInitializeEx (nullptr, COINIT_MULTITHREADED), "CoInitializeEx"))
                l.status = listElements (l.window);
            std::fflush (stdout);
            return 0;
        };
        const HANDLE thread = CreateThread (nullptr, 0, list, &listing, 0, nullptr);
        // The status is read only once the thread has ended, so the two never touch it at the same
        // time. After a timeout it stays 2.
        if (WaitForSingleObject (thread, 60000) == WAIT_OBJECT_0)
            status = listing.status;
        else
            std::printf ("FAILED the last call above did not return within 60 s\n");
    }

    std::fflush (stdout);
    // The Standalone is ended whatever the outcome, so no run leaves it open.
    TerminateProcess (standalone.hProcess, 0);
    // The process handle was held until here, so Windows could not give the same process ID to
    // another program while windows were being matched by it.
    CloseHandle (standalone.hThread);
    CloseHandle (standalone.hProcess);
    // Not return: a thread still waiting on a call would keep the process.
    ExitProcess ((UINT) status);
}
