// A FAT volume, where a file cannot carry the temporary file's mark (its mode 01600): the
// commands write there all the same, as cp does. The volume is an image made by mkfs.vfat and
// mounted with fusefat, as root.

#include <gtest/gtest.h>

#include "FileSystem.h"
#include "VivRun.h"

#ifndef _WIN32
#include <unistd.h>

using Strings = std::vector<std::string>;

namespace {
int Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// A FAT16 volume mounted at folder/mnt while it lives; mounted stays false where that cannot be.
struct FatVolume {
    explicit FatVolume(const TempFolder& folder) : image(folder.File("fat.img")), mountPoint(folder.File("mnt"))
    {
        std::filesystem::create_directory(mountPoint);
        made = Shell("truncate -s 32M " + Quoted(image) + " && mkfs.vfat -F 16 " + Quoted(image)) == 0;
        mounted = made && Shell("fusefat -o rw+ " + Quoted(image) + " " + Quoted(mountPoint)) == 0 &&
                  Shell("mountpoint -q " + Quoted(mountPoint)) == 0;
    }
    ~FatVolume()
    {
        if (mounted)
            Shell("umount " + Quoted(mountPoint) + " || fusermount -u " + Quoted(mountPoint) + " || fusermount3 -u " +
                  Quoted(mountPoint));
    }
    FatVolume(const FatVolume&) = delete;
    FatVolume& operator=(const FatVolume&) = delete;

    std::string image;
    std::string mountPoint;
    bool made = false;
    bool mounted = false;
};
}  // namespace

TEST(FatVolume, CreateAddAndExtractWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a FUSE file system";
    if (Shell("command -v mkfs.vfat && command -v fusefat") != 0)
        GTEST_SKIP() << "mkfs.vfat or fusefat is missing (cmake/install-deps.sh installs them)";
    TempFolder folder;
    FatVolume volume(folder);
    ASSERT_TRUE(volume.made) << "mkfs.vfat could not make the image";
    if (!volume.mounted)
        GTEST_SKIP() << "FUSE cannot mount here (fusefat failed; is /dev/fuse there?)";
    // The mark is refused there: the reason this test exists.
    const std::string probe = JoinPath(volume.mountPoint, "probe");
    WriteBytes(probe, BytesOf("p"));
    EXPECT_NE(::chmod(probe.c_str(), 01600), 0) << "this FAT volume holds the sticky bit";
    std::filesystem::remove(probe);

    WriteBytes(folder.File("one.txt"), BytesOf("one"));
    WriteBytes(folder.File("two.txt"), BytesOf("two"));
    const std::string archive = JoinPath(volume.mountPoint, "A.VIV");
    const std::string out = JoinPath(volume.mountPoint, "OUT");
    const std::vector<Strings> commands = {
        {"create", archive, folder.File("one.txt")},
        {"add", archive, folder.File("two.txt")},
        {"add", archive, folder.File("one.txt")},
        {"rename", archive, "one.txt", "uno.txt"},
        {"extract", archive, "-C", out},
        {"extract", archive, "-C", out},
    };
    for (const Strings& command : commands) {
        VivResult result = Viv(command);
        EXPECT_EQ(result.status, 0) << command[0] << " " << result.err;
    }
    // The real program too, run in the volume.
    TempFolder runFolder;
    VivResult result = RunProgram(runFolder, "add " + Quoted(archive) + " " + Quoted(folder.File("two.txt")));
    EXPECT_EQ(result.status, 0) << result.err;

    EXPECT_EQ(Loaded(archive), (Strings{"uno.txt=one", "two.txt=two"}));
    EXPECT_EQ(Tree(volume.mountPoint), (Strings{"A.VIV=" + ReadText(archive), "OUT/", "OUT/two.txt=two",
                                                "OUT/uno.txt=one"}));
}
#endif
