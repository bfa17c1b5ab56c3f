// The batch file writer on a generated working directory: which files it finds, the layout it
// writes, and that what it writes reads back as the jobs it meant.
#include "utilities/batch_writer.h"

#include "state/working_state.h"
#include "tests/fixtures/status_capture.h"
#include "utilities/batch_name_field.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives an empty string, so a comparison against it fails instead of
// throwing.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// F_OK is true for any entry of that name, a directory included.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A working directory (with a blank in its path) holding surfaces, data files and others.
class BatchWriter : public ::testing::Test {
protected:
    // Each test gets a fresh directory holding one-byte files and an LR surface femur_left.ply
    // whose vertex count is above zero, which the writer needs before it writes anything.
    void SetUp() override
    {
        // mkdtemp fills in the trailing XXXXXX in place, so the pattern must be a writable array.
        // The blank in the path is why the expected first line of a batch file holds the directory
        // in double quotes.
        char pattern[] = "/tmp/kelvorand writer XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        // Some of these names must be found and some must not. They include a hidden file,
        // upper-case .PLY and .BIN extensions, an _err file, mapped and painted files, a name with
        // a blank, and the program's own outputs.
        for (const char* name :
             {"femur_left.ply", "10_right.ply", "2_right.ply", "my bone.wrl", ".hidden.ply",
              "bone.PLY", "2_right_thickness.bin", "2_right_thickness_err.bin",
              "10_right_thickness.bin", "10_right_thickness.BIN", "10_right_a_mapped_with_b.bin",
              "2_right_b_painted_with_c.bin", "femur_left_density.bin", "notes.txt",
              // The program's own outputs get no job: they could only fail or mislead.
              "femur_left-mapped_landmarks.ply", "2_right-resaved.ply",
              "femur_left-2_right-aspect.ply", "femur_left-ssm_0_1.ply"})
            std::ofstream(directory + "/" + name).put('\n');
        // The writer takes the directory to scan from path_stem, and the LR column text from name
        // plus file_type.
        state.lr_surface->name = "femur_left";
        state.lr_surface->file_type = ".ply";
        state.lr_surface->path_stem = directory + "/femur_left";
        state.lr_surface->vertex_count = 3;
    }
    // The single quotes keep the blank in the path from splitting the shell argument.
    void TearDown() override { std::system(("rm -rf '" + directory + "'").c_str()); }

    std::string file(const char* name) const { return directory + "/" + name; }

    std::string directory;
    // The writer leaves its found surfaces, data files and keys on this state, which the first
    // test inspects.
    WorkingState state;
};

// The file's columns are wider than a source line.
// clang-format off
const char* const aspect_body =
    "\n"
    "# LR surface   , HR surface     , LR data , HR data , reflect , smth LR , smth HR , range , fussy   , n iter , reg type , save reg , save LR data , save map , review      , rims        , save HR\n"
    "#              ,                ,         ,         ,         ,         ,         ,       , -1=auto ,        , -=as->sm ,          , -1 = no      ,          , 0 = no      , 0 = no      , surface\n"
    "#              ,                ,         ,         ,         ,         ,         ,       ,         ,        ,          ,          , 0 = yes      ,          , 1-6 = angle , 1 = yes     ,        \n"
    "#              ,                ,         ,         ,         ,         ,         ,       ,         ,        ,          ,          , >0 = smth    ,          , - = LR only , 2 = to rims ,        \n"
    "\n"
    "femur_left.ply , .hidden.ply    , n/a     , n/a     , 0       , 0       , 0       , 999   , 0       , 200    , 7        , 1        , -1           , 0        , 0           , 1           , 0      \n"
    "femur_left.ply , 2_right.ply    , n/a     , n/a     , 1       , 0       , 0       , 999   , 0       , 200    , 7        , 1        , -1           , 0        , 0           , 1           , 0      \n"
    "femur_left.ply , 10_right.ply   , n/a     , n/a     , 1       , 0       , 0       , 999   , 0       , 200    , 7        , 1        , -1           , 0        , 0           , 1           , 0      \n"
    "femur_left.ply , femur_left.ply , n/a     , n/a     , 0       , 0       , 0       , 999   , 0       , 200    , 7        , 1        , -1           , 0        , 0           , 1           , 0      \n"
    "femur_left.ply , \"my bone.wrl\"  , n/a     , n/a     , 0       , 0       , 0       , 999   , 0       , 200    , 7        , 1        , -1           , 0        , 0           , 1           , 0      \n";
// clang-format on

TEST_F(BatchWriter, DefaultsWriteTheLayoutForEveryFoundSurface)
{
    // true asks for the default layout (aspect, LAD, review, thickness and density files), and {}
    // gives default controls.
    ASSERT_TRUE(write_batch_files(state, true, {}));
    for (const char* name :
         {"auto_register_aspect.run", "auto_register_LAD.run", "auto_register_review.run",
          "auto_map_thickness.run", "auto_map_density.run"})
        EXPECT_TRUE(exists(file(name))) << name;
    // The custom file is written only when the defaults are off. The _err and mapped_with_b files
    // get no map file of their own.
    EXPECT_FALSE(exists(file("auto_register_custom.run")));
    EXPECT_FALSE(exists(file("auto_map_thickness_err.run")));
    EXPECT_FALSE(exists(file("auto_map_a_mapped_with_b.run")));

    // The expected text is the quoted directory line and then the body above. Femur_left is
    // matched against each found surface in natural order, and the name with a blank is written
    // quoted.
    const std::string text = read_file(file("auto_register_aspect.run"));
    EXPECT_EQ(text, "\"" + directory + "/\"\n" + aspect_body);

    // Surfaces in natural order, data files with their keys.
    ASSERT_EQ(state.batch_writer_surfaces.size(), 5u);
    // Index 2 follows .hidden.ply and 2_right.ply, which shows that 2 sorts before 10 by numeric
    // value.
    EXPECT_EQ(state.batch_writer_surfaces[2], file("10_right.ply"));
    // Three of the seven .bin and .BIN files count as data. The _thickness key names the two
    // surfaces that have such a file, in natural order.
    EXPECT_EQ(state.batch_writer_data_files.size(), 3u);
    ASSERT_EQ(state.batch_writer_keys.size(), 2u);
    EXPECT_EQ(state.batch_writer_keys["_thickness"],
              (std::vector<std::string>{file("2_right.ply"), file("10_right.ply")}));

    // Two writes in a row give the same files.
    ASSERT_TRUE(write_batch_files(state, true, {}));
    EXPECT_EQ(read_file(file("auto_register_aspect.run")), text);
}

TEST_F(BatchWriter, WrittenFilesReadBackAsTheirJobs)
{
    // In the cases below, 45, -1, 30, 9 and 2 land in the range, fussy, n iter, reg type and rims
    // columns of the custom file.
    const BatchWriterControls controls{45, -1, 30, 9, 2};
    // Without the defaults, no aspect file is written.
    ASSERT_TRUE(write_batch_files(state, false, controls));
    EXPECT_FALSE(exists(file("auto_register_aspect.run")));

    const struct {
        const char* file;
        std::size_t jobs;
        // The 13 values follow the numeric columns in header order, from reflect to save HR.
        BatchPreset values; // of the job for 2_right.ply, the second line
        const char* hr_data;
    } cases[] = {
        {"auto_register_custom.run", 5, {1, 0, 0, 45, -1, 30, 9, 1, -1, 0, 0, 2, 0}, "n/a"},
        {"auto_register_review.run", 5, {1, 0, 0, 45, -1, 0, 9, 0, -1, 0, 1, 2, 0}, "n/a"},
        {"auto_map_thickness.run",
         2,
         {1, 0, 2, 45, -1, 0, 9, 0, 3, 0, 0, 2, 0},
         "2_right_thickness.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> lines;
        ASSERT_TRUE(read_text_lines(file(c.file), lines));
        BatchFile batch;
        ASSERT_TRUE(parse_batch_lines(lines, batch));
        EXPECT_EQ(batch.prefix, directory + "/");
        ASSERT_EQ(batch.jobs.size(), c.jobs);
        // Register files have one job per found surface, and 2_right.ply is the second of them.
        // The thickness map file has one job per surface with thickness data, and 2_right.ply
        // comes first there.
        const BatchJob& job = batch.jobs[c.jobs == 5 ? 1 : 0];
        EXPECT_EQ(job.names[batch_lr_surface], "femur_left.ply");
        EXPECT_EQ(job.names[batch_hr_surface], "2_right.ply");
        EXPECT_EQ(job.names[batch_lr_data], "n/a");
        // A map job's HR data is the HR surface's own thickness file.
        EXPECT_EQ(job.names[batch_hr_data], c.hr_data);
        EXPECT_EQ(job.values, c.values);
    }
    // A quoted name reads back whole.
    std::vector<std::string> lines;
    BatchFile batch;
    ASSERT_TRUE(read_text_lines(file("auto_register_custom.run"), lines));
    ASSERT_TRUE(parse_batch_lines(lines, batch));
    // Job 4 is the fifth surface in natural order; the reader drops the quotes around it.
    EXPECT_EQ(batch.jobs[4].names[batch_hr_surface], "my bone.wrl");
}

TEST_F(BatchWriter, FailuresWriteNothingOrSaySo)
{
    // No LR surface.
    state.lr_surface->vertex_count = 0;
    EXPECT_FALSE(write_batch_files(state, true, {}));
    EXPECT_FALSE(exists(file("auto_register_aspect.run")));
    state.lr_surface->vertex_count = 3;

    // A file that cannot be created fails the write; the others are still written.
    ASSERT_EQ(mkdir(file("auto_register_LAD.run").c_str(), 0755), 0);
    EXPECT_FALSE(write_batch_files(state, true, {}));
    EXPECT_TRUE(exists(file("auto_register_aspect.run")));
    EXPECT_TRUE(exists(file("auto_map_density.run")));

    // A directory that cannot be opened.
    state.lr_surface->path_stem = directory + "/missing/femur_left";
    EXPECT_FALSE(write_batch_files(state, true, {}));

    // A directory without surfaces: upper-case extensions do not count.
    const std::string empty = file("only_upper");
    ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
    std::ofstream(empty + "/bone.PLY").put('\n');
    state.lr_surface->path_stem = empty + "/bone";
    // StatusCapture gathers the status lines shown while it lives, and last() gives the latest
    // one.
    StatusCapture status;
    EXPECT_FALSE(write_batch_files(state, true, {}));
    EXPECT_EQ(status.last(), "No surfaces found in working directory");
    EXPECT_FALSE(exists(empty + "/auto_register_aspect.run"));

    // A directory holding only the program's outputs says so.
    std::ofstream(empty + "/bone-resaved.ply").put('\n');
    std::ofstream(empty + "/bone-mapped_landmarks.ply").put('\n');
    EXPECT_FALSE(write_batch_files(state, true, {}));
    EXPECT_EQ(status.last(), "No surfaces found in working directory: only the program's own "
                             "outputs (bone-mapped_landmarks.ply, bone-resaved.ply)");
    EXPECT_FALSE(exists(empty + "/auto_register_aspect.run"));
}

// Odd file names: every batch file the writer leaves parses with the batch reader, every job
// names files of the directory exactly, whichever of them is the LR surface, and a name that a
// batch file cannot hold is left out and said, with its reason.
TEST(BatchWriterNames, EveryWrittenFileParsesAndNamesLeftOutAreSaid)
{
    // Each reason is the text the status message gives in parentheses after the name.
    const struct {
        const char* name;
        const char* reason; // empty when the name can be written
    } cases[] = {
        {"with blank.ply", ""},
        {"trailing blank .ply", ""},
        {"it's.ply", ""},
        {"'single then blank.ply", ""},
        {"say \"hi\" twice.ply", ""},
        {"#hash.ply", ""},
        {"\vvertical tab.ply", ""},
        {"comma,name.ply", "it holds a comma"},
        {"tab\tname.ply", "it holds a tab"},
        {"line\nbreak.ply", "it holds a line break"},
        {"carriage\rreturn.ply", "it holds a line break"},
        {"\"double first.ply", "it begins with a double quote"},
        {"both ' and \".ply", "it holds both quote characters"},
        {"with blank_odd,key.bin", "it holds a comma"},
    };
    // This test uses its own directory instead of the fixture, because each case changes which
    // file is the LR surface.
    char pattern[] = "/tmp/kelvorand names XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = pattern;
    // A plain name and a data file with a blank join the case names. The set both orders and
    // removes duplicates.
    std::set<std::string> files = {"plain.ply", "with blank_thickness.bin"};
    for (const auto& c : cases)
        files.insert(c.name);
    for (const std::string& name : files)
        std::ofstream(directory + "/" + name).put('\n');

    // Only names that can be written and are not .bin files take a turn as the LR surface.
    for (const auto& lr : cases) {
        if (*lr.reason != '\0' || std::string(lr.name).find(".bin") != std::string::npos)
            continue;
        SCOPED_TRACE(std::string("LR surface ") + lr.name);
        WorkingState state;
        // The state keeps the name and the extension apart, so the four characters of ".ply" are
        // cut off.
        const std::string lr_name = std::string(lr.name).substr(0, std::strlen(lr.name) - 4);
        state.lr_surface->name = lr_name;
        state.lr_surface->file_type = ".ply";
        state.lr_surface->path_stem = directory + "/" + lr_name;
        state.lr_surface->vertex_count = 3;
        StatusCapture status;
        // The write succeeds even though some names are left out; the status line lists them.
        ASSERT_TRUE(write_batch_files(state, true, {}));

        std::set<std::string> named;
        // Every .run file left in the directory must parse, whatever surfaces it pairs.
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            if (entry.path().extension() != ".run")
                continue;
            SCOPED_TRACE(entry.path().filename().string());
            std::vector<std::string> lines;
            BatchFile batch;
            ASSERT_TRUE(read_text_lines(entry.path().string(), lines));
            ASSERT_TRUE(parse_batch_lines(lines, batch));
            EXPECT_EQ(batch.prefix, directory + "/");
            for (const BatchJob& job : batch.jobs) {
                // The LR column reads back as the exact file name, including quotes, a hash or a
                // vertical tab.
                EXPECT_EQ(job.names[batch_lr_surface], lr.name);
                for (const std::string& name :
                     {job.names[batch_hr_surface], job.names[batch_hr_data]})
                    if (name != "n/a") {
                        // Each HR surface or HR data name read back must be an existing file, not
                        // an altered spelling of one.
                        EXPECT_EQ(files.count(name), 1u) << name;
                        named.insert(name);
                    }
            }
        }
        // The data file with a blank in its name gets a map job.
        EXPECT_EQ(named.count("with blank_thickness.bin"), 1u);
        const std::string said = status.last();
        // rfind with position 0 returns 0 only when the message begins with this text.
        EXPECT_EQ(said.rfind("Wrote batch files, leaving out what a batch file cannot name: ", 0),
                  0u)
            << said;
        for (const auto& c : cases) {
            const bool left_out = *c.reason != '\0';
            EXPECT_EQ(named.count(c.name), left_out ? 0u : 1u) << c.name;
            // For a name that can be written, the reason is empty and shown ends in " (". The
            // message must not hold that text, while it must hold the text of every name left out.
            const std::string shown = shown_file_name(c.name) + " (" + c.reason;
            EXPECT_EQ(said.find(shown) != std::string::npos, left_out) << shown;
        }
        // Removing the .run files keeps the next turn from parsing files whose LR column names
        // this turn's surface.
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            if (entry.path().extension() == ".run")
                std::filesystem::remove(entry.path());
    }

    // A directory that a batch file cannot name gets no batch file, and the reason.
    const std::string odd = directory + "/comma,folder";
    ASSERT_TRUE(std::filesystem::create_directory(odd));
    std::ofstream(odd + "/bone.ply").put('\n');
    WorkingState state;
    state.lr_surface->name = "bone";
    state.lr_surface->file_type = ".ply";
    state.lr_surface->path_stem = odd + "/bone";
    state.lr_surface->vertex_count = 3;
    StatusCapture status;
    EXPECT_FALSE(write_batch_files(state, true, {}));
    EXPECT_EQ(status.last(), "Could not write batch files: the directory " + odd +
                                 "/ cannot be named in a batch file: it holds a comma, which a "
                                 "batch file reads as a separator");
    EXPECT_FALSE(exists(odd + "/auto_register_aspect.run"));
    // Removes the test's own directory, batch files included.
    std::filesystem::remove_all(directory);
}

} // namespace
