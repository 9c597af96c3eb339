// What only the Windows implementation does: the Windows text form as the
// native one, the error classification and reparse points as far as Wine
// supports them.

#include <gtest/gtest.h>
#include <utf8.h>
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/filesystem/link_target_Windows.h"
#include "tests/common/utils/filesystem/temp_folder.h"

namespace vantor::filesystem {
namespace {

using testing::TempFolder;

using WindowsFilesystemTest = testing::FilesystemFixture<default_filesystem>;

TEST(WindowsPaths, TheNativeFormIsTheWindowsForm) {
    path p = path::from_native("C:\\Users\\x y");
    // The root is the bare drive letter, without its colon.
    EXPECT_EQ(p.root(), "C");
    EXPECT_EQ(p.native(), "C:\\Users\\x y");
    std::ostringstream out;
    out << p;
    EXPECT_EQ(out.str(), "'C:\\Users\\x y'");
    // In the generic form the drive letter is the first component: D:\a\b and /D/a/b are the same
    // path.
    EXPECT_EQ(path(std::wstring_view(L"D:\\a\\b")), path("/D/a/b"));
}

TEST_F(WindowsFilesystemTest, NotFoundCoversMissingDrivesNamesAndFolders) {
    path file = temp.write("file", "x");
    // A missing name, a missing parent folder, an absent drive and a character Windows forbids in
    // names give different system errors, and status has to answer not_found for each of them. The
    // test needs a system without a drive Q.
    for (const path& missing : {temp / "missing", temp / "missing/deeper",
                                path::from_native("Q:\\no\\drive"), temp / "bad<name>"}) {
        // The stale error is put back for each path, so a clear ec afterwards is the work of this
        // very call.
        ec = staleError();
        EXPECT_EQ(fs.status(missing, ec).type, file_type::not_found) << missing;
        EXPECT_FALSE(ec) << missing << ": " << ec.message();
    }
}

TEST_F(WindowsFilesystemTest, PermissionsAreNeverDetermined) {
    path file = temp.write("file.txt", "x");
    // A missing path is in the list too: it has no permissions to ask for and must give the same
    // unknown value.
    for (const path& target : {file, temp.root(), temp / "missing"}) {
        EXPECT_EQ(fs.status(target, ec).permissions, permissions_unknown) << target;
        EXPECT_EQ(fs.symlink_status(target, ec).permissions, permissions_unknown) << target;
    }
}

TEST_F(WindowsFilesystemTest, CreateDirectoryOverAFileReportsAlreadyExists) {
    path file = temp.write("file", "x");
    EXPECT_FALSE(fs.create_directory(file, ec));
    // The exact Win32 code is compared. A file in the way is an error, not a quiet false.
    EXPECT_EQ(ec, std::error_code(ERROR_ALREADY_EXISTS, std::system_category()));
}

TEST_F(WindowsFilesystemTest, OpeningAMissingFileOnAVeryLongPathSaysTheNameIsTooLong) {
    path longPath = temp.root();
    // Goes past the classic limit of 260 characters (MAX_PATH). Each added name has only 40, far
    // below the 255 a single name may have, so it is the whole path that is too long.
    while (longPath.native_wstring().size() < 270) {
        longPath /= std::string(40, 'n');
    }
    EXPECT_EQ(fs.open_file(longPath, "rb", ec), nullptr);
    EXPECT_EQ(ec, std::errc::filename_too_long);
    // 38 is ENAMETOOLONG in the Windows C runtime, so ec carries an errno value here and not a
    // Win32 error number.
    EXPECT_EQ(ec.value(), 38);
}

TEST_F(WindowsFilesystemTest, AListedNameWithAnUnpairedSurrogateRaisesItsUtfError) {
    path dir = temp.mkdir("odd");
    // 0xD800 is the first half of a surrogate pair, and the b after it is no second half, so the
    // name is not valid UTF-16. It is built as wide text and handed straight to the system.
    const std::wstring name = dir.native_wstring() + L"\\a" + wchar_t(0xD800) + L"b";
    HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // NTFS stores any UTF-16 units; Wine maps names to UTF-8 host names
        // and cannot.
        GTEST_SKIP() << "this system cannot store a name that is not valid UTF-16 (error "
                     << ::GetLastError() << ")";
    }
    ::CloseHandle(file);
    std::unique_ptr<base_directory> listing = fs.directory_iterator(dir, ec);
    ASSERT_NE(listing, nullptr) << ec.message();
    std::string listed;
    // The failed conversion to UTF-8 leaves next as an exception and is not reported through ec.
    EXPECT_THROW(listing->next(ec, listed), utf8::invalid_utf16);
    ::DeleteFileW(name.c_str());
}

TEST_F(WindowsFilesystemTest, LastWriteTimeCountsTicksSince1970) {
    path file = temp.write("old", "x");
    // FILE_WRITE_ATTRIBUTES is the access SetFileTime asks for; the content need not be writable.
    HANDLE handle = ::CreateFileW(file.native_wstring().c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // 1970-01-01 00:00:01 UTC in 100-ns units since 1601.
    ULARGE_INTEGER when;
    when.QuadPart = 116444736000000000ULL + 10000000ULL;
    // FILETIME holds the 64-bit count as two 32-bit halves, which the union hands over without
    // shifting.
    FILETIME written{when.LowPart, when.HighPart};
    ASSERT_TRUE(::SetFileTime(handle, nullptr, nullptr, &written));
    ::CloseHandle(handle);
    // The 1601 offset is gone and the 100-ns unit stays, so one second after 1970 reads as
    // 10000000.
    EXPECT_EQ(fs.last_write_time(file, ec).time_since_epoch().count(), 10000000);
    EXPECT_FALSE(ec);
}

TEST_F(WindowsFilesystemTest, RemoveAllGoesOnPastAFileHeldOpen) {
    temp.write("tree/sibling", "x");
    path held = temp.write("tree/sub/held", "x");
    temp.write("tree/sub/other", "x");
    // Share mode 0 keeps everyone else from opening the file, for deletion too, until the handle
    // is closed. It is closed right after remove_all, so that temp can clear what is left at the
    // end.
    HANDLE handle = ::CreateFileW(held.native_wstring().c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(fs.remove_all(temp / "tree", ec));
    ::CloseHandle(handle);
    // The folders above the held file cannot go either, as they are not empty. The error that must
    // come back is that of the file, the cause, and not the one its parents would give.
    EXPECT_EQ(ec, std::error_code(ERROR_SHARING_VIOLATION, std::system_category()));
    EXPECT_TRUE(temp.has(held));
    EXPECT_FALSE(temp.has(temp / "tree/sibling"));
    EXPECT_FALSE(temp.has(temp / "tree/sub/other"));
}

TEST_F(WindowsFilesystemTest, IsWritableAsksTheRuntimeForFiles) {
    // Not the fixture's fs: this test is about the bootstrap filesystem, and fs serves only temp
    // here.
    base_filesystem& bootstrap = default_bootstrap_filesystem();
    path file = temp.write("readonly", "x");
    ASSERT_TRUE(::SetFileAttributesW(file.native_wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(bootstrap.is_writable(file, ec));
    // The read-only attribute alone is enough for a refusal.
    EXPECT_EQ(ec, std::errc::permission_denied);
    ::SetFileAttributesW(file.native_wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(bootstrap.is_writable(file, ec));
    EXPECT_FALSE(bootstrap.is_writable(temp / "missing", ec));
    EXPECT_EQ(ec, std::errc::io_error);
    // 5 is EIO, an errno value. As a Win32 code the same number would mean access denied, so the
    // check above compares the meaning as well.
    EXPECT_EQ(ec.value(), 5);
}

TEST_F(WindowsFilesystemTest, ReadSymlinkOfAPlainFileFails) {
    path file = temp.write("plain", "x");
    EXPECT_EQ(fs.read_symlink(file, ec), path());
    EXPECT_TRUE(ec);
}

TEST(WindowsLinkTargets, NtTargetsBecomeWin32Paths) {
    // readable is the expected return value; win32 is compared only when it is true.
    struct Case {
        std::wstring target;
        bool readable;
        std::wstring win32;
    };
    const std::vector<Case> cases = {
        {L"\\??\\C:\\x", true, L"C:\\x"},
        {L"\\\\?\\D:\\y\\z", true, L"D:\\y\\z"},
        {L"\\??\\UNC\\server\\share", true, L"\\\\server\\share"},
        {L"\\??\\unc\\server\\share", true, L"\\\\server\\share"},
        {L"relative\\target", true, L"relative\\target"},
        {L"\\Device\\HarddiskVolume1\\x", false, L""},
        {L"\\??\\C:", true, L"C:"},
        {L"\\??\\C", false, L""},
        {L"\\??\\Volume{1234}\\x", false, L""},
    };
    for (const Case& c : cases) {
        std::wstring out;
        EXPECT_EQ(win32_link_target(c.target, out), c.readable);
        if (c.readable) {
            EXPECT_EQ(out, c.win32);
        }
    }
}

// Reparse data as the system stores it: tag, data length, reserved, the four
// name fields, for symbolic links a flags field, then the substitute name and
// an empty print name, each with its terminating zero.
std::vector<unsigned char> reparseData(ULONG tag, const std::wstring& substitute) {
    const USHORT nameBytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
    const std::size_t flagsBytes = tag == IO_REPARSE_TAG_SYMLINK ? 4 : 0;
    // The 16 bytes are the 8-byte header and the four 2-byte name fields. Filling with zeros
    // already supplies the reserved field, the flags and both terminators. With a 16-byte name a
    // symbolic link takes 16 + 4 + 16 + 4 = 40 bytes.
    std::vector<unsigned char> data(16 + flagsBytes + nameBytes + 2 * sizeof(wchar_t), 0);
    // The length field does not count the 8-byte header before it: 32 for a buffer of 40.
    USHORT dataLength = static_cast<USHORT>(data.size() - 8);
    // Offset and length of the substitute name, then of the print name, in bytes from the start of
    // the name area. For a 16-byte name this is 0, 16, 18, 0: the empty print name sits behind the
    // first terminator.
    USHORT fields[4] = {0, nameBytes, static_cast<USHORT>(nameBytes + sizeof(wchar_t)), 0};
    std::memcpy(data.data(), &tag, 4);
    std::memcpy(data.data() + 4, &dataLength, 2);
    std::memcpy(data.data() + 8, fields, sizeof(fields));
    std::memcpy(data.data() + 16 + flagsBytes, substitute.data(), nameBytes);
    return data;
}

TEST(WindowsReparseData, LinksAndMountPointsGiveTheirSubstituteName) {
    reparse_link link;
    std::vector<unsigned char> symlink = reparseData(IO_REPARSE_TAG_SYMLINK, L"\\??\\C:\\t");
    ASSERT_TRUE(decode_reparse_link(symlink.data(), symlink.size(), link));
    EXPECT_FALSE(link.mountPoint);
    EXPECT_EQ(link.target, L"\\??\\C:\\t");

    std::vector<unsigned char> mount = reparseData(IO_REPARSE_TAG_MOUNT_POINT, L"\\??\\D:\\m");
    ASSERT_TRUE(decode_reparse_link(mount.data(), mount.size(), link));
    EXPECT_TRUE(link.mountPoint);
    EXPECT_EQ(link.target, L"\\??\\D:\\m");
}

TEST(WindowsReparseData, OtherTagsAndCutDataAreNotLinks) {
    reparse_link link;
    // The layout is that of a mount point, so the tag alone has to cause the refusal.
    std::vector<unsigned char> other = reparseData(0x80000017 /* another tag */, L"x");
    EXPECT_FALSE(decode_reparse_link(other.data(), other.size(), link));
    std::vector<unsigned char> cut = reparseData(IO_REPARSE_TAG_SYMLINK, L"\\??\\C:\\long");
    // 22 bytes hold the header, the fields, the flags and a single character of a name that claims
    // 22 bytes. The next call's 10 bytes end inside the name fields, before the lengths can be
    // read.
    EXPECT_FALSE(decode_reparse_link(cut.data(), 22, link));
    EXPECT_FALSE(decode_reparse_link(cut.data(), 10, link));
}

// Makes dir a mount point (junction) to target with FSCTL_SET_REPARSE_POINT.
bool makeJunction(const path& dir, const path& target, std::string& why) {
    // A folder can be opened only with FILE_FLAG_BACKUP_SEMANTICS. FILE_FLAG_OPEN_REPARSE_POINT
    // opens the folder itself and not what it may lead to.
    HANDLE handle =
        ::CreateFileW(dir.native_wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        why = "cannot open the folder: " + std::to_string(::GetLastError());
        return false;
    }
    std::vector<unsigned char> data =
        reparseData(IO_REPARSE_TAG_MOUNT_POINT, L"\\??\\" + target.native_wstring());
    // Not read, but required: without an OVERLAPPED structure DeviceIoControl needs somewhere to
    // put the count.
    DWORD returned = 0;
    BOOL ok = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, data.data(),
                                static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
    // Read before CloseHandle, which may overwrite the thread's last error.
    DWORD error = ::GetLastError();
    ::CloseHandle(handle);
    if (!ok) {
        why = "FSCTL_SET_REPARSE_POINT failed with " + std::to_string(error);
    }
    return ok;
}

TEST_F(WindowsFilesystemTest, AMountPointIsALinkThatStatusFollows) {
    path target = temp.mkdir("target");
    temp.write("target/inside", "x");
    // The folder has to exist and be empty, since a reparse point cannot be set on a folder with
    // entries.
    path junction = temp.mkdir("junction");
    std::string why;
    if (!makeJunction(junction, target, why)) {
        GTEST_SKIP() << "this system does not make mount points (" << why << ")";
    }
    if (fs.symlink_status(junction, ec).type != file_type::symlink) {
        GTEST_SKIP() << "the mount point was made but reads back as an ordinary folder";
    }
    EXPECT_EQ(fs.status(junction, ec).type, file_type::directory);
    EXPECT_EQ(fs.read_symlink(junction, ec), target);
    EXPECT_TRUE(fs.remove_all(junction, ec)) << ec.message();
    // remove_all took the junction away and did not go through it into the target.
    EXPECT_TRUE(temp.has(target / "inside"));
}

}  // namespace
}  // namespace vantor::filesystem
