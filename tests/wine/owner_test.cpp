// The owners of Windows resources (platform/handle.h): each value released once, none
// while it is still owned, a moved owner left empty.
#include "platform/handle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// A kind whose empty value is not zero, as INVALID_HANDLE_VALUE is not: every release
// is written down.
std::vector<int> Freed;
// Supplies what the owner needs to know of a kind of value: its type, the value that means nothing
// is held, and how to release one.
struct TCountedTraits {
    using TValue = int;
    static int Empty() noexcept { return -1; }
    static void Free(int value) noexcept { Freed.push_back(value); }
};
using TCounted = platform::TOwned<TCountedTraits>;

class OwnerTest : public ::testing::Test {
  protected:
    // Freed is shared by the whole file and the tests compare the entire list, so each must start
    // with an empty one.
    void SetUp() override { Freed.clear(); }
};

TEST_F(OwnerTest, EachValueIsReleasedOnceAndTheEmptyOneNever) {
    { const TCounted empty; }
    EXPECT_EQ(Freed, std::vector<int>{});
    { const TCounted one(1); }
    EXPECT_EQ(Freed, std::vector<int>{1});
    Freed.clear();
    {
        TCounted owner(1);
        owner.Reset(2); // 1 goes
        owner.Reset();  // 2 goes
        owner.Reset(3);
        // Release hands 3 over and leaves the owner empty, which is why 3 is missing from the list
        // checked at the end.
        EXPECT_EQ(owner.Release(), 3); // not released: the caller's now
        EXPECT_FALSE(owner);
        *owner.Out() = 4;
        *owner.Out() = 5; // 4 goes first
    }                     // 5 goes
    EXPECT_EQ(Freed, (std::vector<int>{1, 2, 4, 5}));
}

TEST_F(OwnerTest, AMoveLeavesTheSourceEmptyAndTheTargetsOwnReleased) {
    {
        TCounted source(1);
        TCounted target(std::move(source));
        EXPECT_EQ(source.Get(), -1);
        EXPECT_FALSE(source);
        EXPECT_EQ(target.Get(), 1);
        TCounted other(2);
        other = std::move(target); // 2 goes
        EXPECT_EQ(target.Get(), -1);
        EXPECT_EQ(Freed, std::vector<int>{2});
        // The alias makes this a move onto itself without the plain form, which compilers can warn
        // about.
        TCounted& same = other;
        other = std::move(same); // onto itself: kept, not released
        EXPECT_EQ(other.Get(), 1);
        EXPECT_EQ(Freed, std::vector<int>{2});
    }
    // 2 went at the assignment and 1 when other left the scope; source and target were empty by
    // then and added nothing.
    EXPECT_EQ(Freed, (std::vector<int>{2, 1}));
}

// The call fails for a handle that is closed. Ask right after the close: Windows may give the same
// value to a handle opened later.
bool IsOpen(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

TEST_F(OwnerTest, AKernelHandleIsClosedWhenItsLastOwnerGoes) {
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    {
        platform::THandle first(event);
        const platform::THandle second(std::move(first));
        EXPECT_EQ(first.Get(), nullptr);
        { const platform::THandle empty(std::move(first)); } // closes nothing
        EXPECT_TRUE(IsOpen(event));
    }
    EXPECT_FALSE(IsOpen(event));
}

TEST_F(OwnerTest, AFileIsClosedOnceAndAFailedOpenIsEmpty) {
    wchar_t folder[MAX_PATH] = {}, path[MAX_PATH] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    // With 0 as its number the function also creates the file, so open() can use OPEN_EXISTING and
    // the test must delete the file itself.
    ASSERT_NE(GetTempFileNameW(folder, L"own", 0, path), 0u);
    // Shared with nobody: a second open fails for as long as the first is open.
    const auto open = [&] {
        return platform::TFileHandle(CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    {
        platform::TFileHandle file = open();
        ASSERT_TRUE(file);
        EXPECT_FALSE(open()) << "the file is open once";
        const platform::TFileHandle moved(std::move(file));
        EXPECT_EQ(file.Get(), INVALID_HANDLE_VALUE);
        EXPECT_FALSE(open());
    }
    // The temporary owner closes the file at the end of this statement, so the deletion below
    // finds it shut.
    EXPECT_TRUE(open()) << "the owner closed the file";
    EXPECT_TRUE(DeleteFileW(path));
    const platform::TFileHandle missing = open();
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.Get(), INVALID_HANDLE_VALUE);
}

TEST_F(OwnerTest, AModuleIsFreedWhenItsOwnerGoes) {
    const wchar_t name[] = L"cabinet.dll"; // one that nothing here loads
    // Modules are counted per process: were it loaded already, freeing the owner's reference would
    // not unload it and the last check would fail.
    ASSERT_EQ(GetModuleHandleW(name), nullptr);
    {
        platform::TModule module(LoadLibraryW(name));
        ASSERT_TRUE(module);
        const platform::TModule moved(std::move(module));
        EXPECT_EQ(module.Get(), nullptr);
        // GetModuleHandleW adds no reference, so asking does not keep the module loaded.
        EXPECT_EQ(GetModuleHandleW(name), moved.Get());
    }
    EXPECT_EQ(GetModuleHandleW(name), nullptr);
}

TEST_F(OwnerTest, LocalMemoryMovesWithItsOwner) {
    platform::TLocal<void*> memory(LocalAlloc(LMEM_FIXED, 16));
    ASSERT_TRUE(memory);
    void* const block = memory.Get();
    const platform::TLocal<void*> moved(std::move(memory));
    EXPECT_EQ(memory.Get(), nullptr);
    EXPECT_EQ(moved.Get(), block);
}

// An object that counts its references.
class TCountedObject : public IUnknown {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    // Deletes nothing at zero, as the object is a local of the test and its count is read
    // afterwards.
    ULONG STDMETHODCALLTYPE Release() override { return --References; }
    // Starts at the one reference that the first owner takes over through Out().
    ULONG References = 1;
};

TEST_F(OwnerTest, AComPointerReleasesItsReferenceOnce) {
    TCountedObject object;
    {
        platform::TComPointer<IUnknown> first;
        *first.Out() = &object;
        platform::TComPointer<IUnknown> second(std::move(first));
        EXPECT_EQ(first.Get(), nullptr);
        // The count goes from 1 to 2 and back to 1, so the owners still answer for a single
        // reference.
        EXPECT_EQ(second->AddRef(), 2u);
        second->Release();
        platform::TComPointer<IUnknown> third;
        third = std::move(second);
        EXPECT_EQ(object.References, 1u);
    }
    // The count is unsigned: a second release would wrap it round to a huge number, not leave 0.
    EXPECT_EQ(object.References, 0u);
}

std::vector<BSTR> FreedTexts;
// Only notes the pointer, since the texts it is given are local arrays; it has the signature of
// SysFreeString so that either can be passed to the owner.
void WINAPI FreeText(BSTR text) {
    FreedTexts.push_back(text);
}

TEST_F(OwnerTest, ABstrIsFreedOnceByItsOwnFunction) {
    // SetUp clears only Freed, so this list is emptied here.
    FreedTexts.clear();
    wchar_t a[] = L"a", b[] = L"b";
    {
        platform::TBstr first(a, &FreeText);
        platform::TBstr second(std::move(first));
        EXPECT_EQ(first.Get(), nullptr);
        platform::TBstr other(b, &FreeText);
        other = std::move(second); // b goes
        // BSTRs are pointers, so this compares addresses, not letters.
        EXPECT_EQ(FreedTexts, std::vector<BSTR>{b});
        { const platform::TBstr empty(std::move(first)); }
    }
    EXPECT_EQ(FreedTexts, (std::vector<BSTR>{b, a}));
    // And one of the system's, freed by the system's function.
    const platform::TBstr text(SysAllocString(L"text"), &SysFreeString);
    EXPECT_EQ(std::wstring(text.Get()), L"text");
}

} // namespace
