// tessary-sign-update, as a distributor runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "prefs/signature.h"
#include "prefs/update_logic.h"
#include "test_dir.h"

#ifdef TESSARY_SIGN_TOOL
namespace tessary {
namespace {

// Exit status and captured standard output and error of one run of the signing tool.
struct Ran {
    int status;
    std::string out;
    std::string err;
};

class SignTool : public ::testing::Test {
public:
    // Runs the tool through the shell. The arguments are appended as given, so callers wrap paths
    // in Quoted. Output and errors go to files in work and are read back after the run ends. A
    // status that is not a normal exit, such as death by a signal, comes back as -1.
    Ran Run(const std::string& arguments) {
        const std::string command = std::string("'") + TESSARY_SIGN_TOOL + "' " + arguments + " >'" +
                                    (work / "out").string() + "' 2>'" + (work / "err").string() + "'";
        const int status = std::system(command.c_str());
        // WIFEXITED and WEXITSTATUS unpack the POSIX wait status that std::system returns.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, work.Read("out"), work.Read("err")};
    }
    std::string Quoted(const std::filesystem::path& path) const { return "'" + path.string() + "'"; }
    // The public key keygen printed.
    std::string MakeKey() {
        // keygen writes the private key to work/vendor.key and prints the public key on standard
        // output.
        const Ran ran = Run("keygen " + Quoted(work / "vendor.key"));
        EXPECT_EQ(ran.status, 0) << ran.err;
        // Trailing newlines are trimmed so the text compares and decodes as a bare base64 key.
        std::string key = ran.out;
        while (!key.empty() && key.back() == '\n') key.pop_back();
        return key;
    }
    void Serve(const std::string& path, const std::string& content) {
        // Parent folders are created first so that files can sit in nested paths such as
        // files/2.1/.
        std::filesystem::create_directories((root / path).parent_path());
        root.Write(path, content);
    }
    // Writes the description where sign reads and rewrites it: version 2.1, one announcement line,
    // the <download> heading, then the given address and target lines.
    void Describe(const std::string& list) { Serve("update/tessary/up.txt", "2.1\nNew version\n<download>\n" + list); }

    // work holds the private key and the captured output; root is the folder tree passed to sign
    // as its second argument.
    TempDir work;
    TempDir root;
};

// keygen must print a key DecodePublicKey accepts and create the private key with mode 0600. A
// second keygen on the same path must fail with a message and leave the key unchanged.
TEST_F(SignTool, KeygenWritesAPrivateKeyOnceAndPrintsThePublicKey) {
    const std::string key = MakeKey();
    EXPECT_TRUE(DecodePublicKey(key)) << key;
    struct stat info{};
    ASSERT_EQ(stat((work / "vendor.key").c_str(), &info), 0);
    // Only the permission bits are compared; 0600 means owner read and write only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The key is read before the second run, so the check at the end sees any overwrite.
    const std::string secret = work.Read("vendor.key");
    const Ran again = Run("keygen " + Quoted(work / "vendor.key"));
    EXPECT_NE(again.status, 0);
    EXPECT_NE(again.err.find("never overwritten"), std::string::npos) << again.err;
    EXPECT_EQ(work.Read("vendor.key"), secret);
}

// sign must append facts that match the served files in list order, and write a signature the
// printed public key accepts.
TEST_F(SignTool, SignWritesTheFilesFactsAndASignatureTheProgramAccepts) {
    const std::string key = MakeKey();
    Serve("files/2.1/tessary", "new program");
    Serve("files/2.1/notes.txt", std::string(70000, 'n'));
    // The second address carries a query (?x=1) and a backslash target; the facts at the end still
    // match notes.txt, so the query does not change which file is read.
    Describe("https://www.distro.example/files/2.1/tessary\n{AppDir}\n"
             "https://www.distro.example/files/2.1/notes.txt?x=1\n{AppDir}\\data\n");
    const Ran ran = Run("sign " + Quoted(work / "vendor.key") + " " + Quoted(root.path()));
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::string text = root.Read("update/tessary/up.txt");
    // The signature is checked over the rewritten text, so it covers the appended facts too.
    EXPECT_TRUE(VerifySignature(text, root.Read("update/tessary/up.txt.sig"), key));
    const UpdateDescription description = ParseUpdateDescription(text);
    ASSERT_EQ(description.files.size(), 2u);
    EXPECT_EQ(description.files[0], ReadFileFacts(root / "files/2.1/tessary"));
    EXPECT_EQ(description.files[1], ReadFileFacts(root / "files/2.1/notes.txt"));

    // Signing again after a change takes the new facts.
    Serve("files/2.1/tessary", "newer program");
    // Re-signing an already signed text still gives two facts, so the old facts are replaced, not
    // added to.
    ASSERT_EQ(Run("sign " + Quoted(work / "vendor.key") + " " + Quoted(root.path())).status, 0);
    const std::string again = root.Read("update/tessary/up.txt");
    EXPECT_EQ(ParseUpdateDescription(again).files[0], ReadFileFacts(root / "files/2.1/tessary"));
    EXPECT_EQ(ParseUpdateDescription(again).files.size(), 2u);
    EXPECT_TRUE(VerifySignature(again, root.Read("update/tessary/up.txt.sig"), key));
}

// For each bad description, sign must exit nonzero with the expected phrase on standard error,
// leave up.txt untouched and write no up.txt.sig.
TEST_F(SignTool, SignRefusesADescriptionTheProgramWouldRefuse) {
    MakeKey();
    Serve("f/tessary", "new program");
    Serve("f/a.dat", "data");
    Serve("g/a.dat", "other data");
    // A file named data clashes with any target that needs data as a folder.
    Serve("f/data", "a file named like a folder");
    struct Case {
        const char* what;
        std::string list;
        const char* message;
    };
    const Case cases[] = {
        {"a file it cannot find", "https://h/f/tessary\n{AppDir}\nhttps://h/f/missing.dat\n{AppDir}\n", "missing.dat"},
        {"a folder for a file", "https://h/f\n{AppDir}\n", "no file"},
        {"the same target twice", "https://h/f/a.dat\n{AppDir}\\data\nhttps://h/g/a.dat\n{AppDir}/data\n",
         "listed twice"},
        {"a target that is a folder of another",
         "https://h/f/data\n{AppDir}\nhttps://h/f/a.dat\n{AppDir}\\data\n", "one inside the other"},
        {"a target outside the program folder", "https://h/f/a.dat\n{AppDir}\\..\\etc\n", "program folder"},
        {"an address that climbs out of ROOT", "https://h/../../etc/passwd\n{AppDir}\n", "no file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Describe(c.list);
        const std::string before = root.Read("update/tessary/up.txt");
        const Ran ran = Run("sign " + Quoted(work / "vendor.key") + " " + Quoted(root.path()));
        EXPECT_NE(ran.status, 0);
        EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
        EXPECT_EQ(root.Read("update/tessary/up.txt"), before);
        EXPECT_FALSE(std::filesystem::exists(root / "update/tessary/up.txt.sig"));
    }
    // A missing key file and an unknown command must also fail; their messages are not checked.
    const Ran noKey = Run("sign " + Quoted(work / "missing.key") + " " + Quoted(root.path()));
    EXPECT_NE(noKey.status, 0);
    EXPECT_NE(Run("frobnicate").status, 0);
}

}  // namespace
}  // namespace tessary
#endif
