// The reference host's parts on their own: command line, file names, parameter
// lookup, PNG conversion, resampling, contact sheet, output folder and demo clip.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <string>
#include <vector>

#include "ContactSheet.h"
#include "DemoClip.h"
#include "FFGLTypes.h"
#include "FrameSource.h"
#include "Image.h"
#include "Options.h"
#include "OutputFolder.h"
#include "Parameters.h"
#include "Png.h"
#include "PngFiles.h"
#include "ToolError.h"
#include "ToolRun.h"

namespace noxrender {
namespace {

using noxtools::TempDir;

// Turns a thrown ToolError into its exit code, so a test can compare a whole command line with one
// number. Zero means the arguments were accepted. Exceptions of another type pass through and fail
// the calling test.
int UsageExit(const std::vector<std::string>& args) {
  try {
    ParseOptions(args);
  } catch (const ToolError& e) {
    return e.exitCode();
  }
  return 0;
}

TEST(ToolOptions, DefaultsDescribeTheDemoRender) {
  // An empty argument list has to parse without an error. The raw layout and the size then report
  // valid() as false, which is how callers can tell "not given" from a real size.
  const Options o = ParseOptions({});
  EXPECT_TRUE(o.input.empty());
  EXPECT_FALSE(o.rawIn.valid());
  EXPECT_FALSE(o.rawOut);
  EXPECT_EQ(o.frames, -1);
  EXPECT_DOUBLE_EQ(o.fps, 60.0);
  EXPECT_DOUBLE_EQ(o.bpm, 120.0);
  EXPECT_EQ(o.sheetFrames, 12);
  EXPECT_FALSE(o.size.valid());
}

// Values may follow an equals sign or come as the next argument, and the two forms can be mixed in
// one command line. The bare last argument becomes the input.
TEST(ToolOptions, ReadsEveryOptionInBothSpellings) {
  const Options o =
      ParseOptions({"--size=320x180", "--frames", "24", "--fps=30", "--bpm", "90", "--out", "o",
                    "--raw-out", "--premultiplied", "--plugin=p.so", "--set",
                    " Render Scale = 50% ", "--set=Material=Sparks", "-q", "clip/%04d.png"});
  EXPECT_EQ(o.size.width, 320u);
  EXPECT_EQ(o.size.height, 180u);
  EXPECT_EQ(o.frames, 24);
  EXPECT_DOUBLE_EQ(o.fps, 30.0);
  EXPECT_DOUBLE_EQ(o.bpm, 90.0);
  EXPECT_EQ(o.outDir, "o");
  EXPECT_TRUE(o.rawOut);
  EXPECT_TRUE(o.premultiplied);
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.plugin, "p.so");
  EXPECT_EQ(o.input, "clip/%04d.png");
  ASSERT_EQ(o.settings.size(), 2u);
  // Spaces around the name and around the value are dropped, but the one inside the name stays: "
  // Render Scale = 50% " splits into "Render Scale" and "50%".
  EXPECT_EQ(o.settings[0].name, "Render Scale");
  EXPECT_EQ(o.settings[0].value, "50%");
  // In --set=Material=Sparks the first equals sign ends the option and the second one splits the
  // setting. Settings keep the order of the command line.
  EXPECT_EQ(o.settings[1].name, "Material");
  EXPECT_EQ(o.settings[1].value, "Sparks");
}

// Each row is a complete command line with one mistake: a malformed, zero, negative or oversized
// number, a missing value, a setting without a name or without an equals sign, a value given to a
// plain switch, or two inputs. The input clash has to be caught whether the files are bare, named
// with --in, or combined with --raw-in.
TEST(ToolOptions, MistakesAreUsageErrors) {
  const std::vector<std::vector<std::string>> bad = {{"--size", "160"},
                                                     {"--size", "0x90"},
                                                     {"--size", "16x-9"},
                                                     {"--size", "99999x10"},
                                                     {"--size"},
                                                     {"--frames", "0"},
                                                     {"--frames", "2.5"},
                                                     {"--fps", "nan"},
                                                     {"--fps", "0"},
                                                     {"--bpm", "-1"},
                                                     {"--set", "NoEquals"},
                                                     {"--set", "=3"},
                                                     {"--bogus"},
                                                     {"a.png", "b.png"},
                                                     {"--in", "a.png", "b.png"},
                                                     {"--raw-in", "4x4", "a.png"},
                                                     {"--raw-out=yes"},
                                                     {"-"}};
  for (const auto& args : bad) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(UsageExit(args), kExitUsage) << joined;
  }
}

// The names are a list kept by hand and looked up as substrings of the help text. A new option is
// covered here only after its name has been added to the list.
TEST(ToolOptions, HelpNamesEveryOption) {
  const std::string help = HelpText();
  for (const char* option :
       {"--in",          "--raw-in", "--out",   "--raw-out",  "--premultiplied", "--sheet-frames",
        "--sheet-width", "--plugin", "--set",   "--info",     "--size",          "--frames",
        "--fps",         "--bpm",    "--quiet", "--help",     "ffmpeg",          "--strip-width",
        "Exit status:",  "--start",  "--end",   "--duration", "--keep-time",     "--fit",
        "--out-dir",     "--format", "--resume"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

// The width is a minimum, not a limit: 7 under %04d is padded to 0007, while 1234567 under %06d
// keeps its seven digits. Without the leading zero the padding is spaces, and a doubled percent
// sign prints as one.
TEST(FramePatternTest, FormatsLikePrintf) {
  struct Case {
    const char* pattern;
    int64_t number;
    const char* expected;
  } cases[] = {{"in/frame_%04d.png", 7, "in/frame_0007.png"},
               {"f%d.png", 12, "f12.png"},
               {"f%3d.png", 5, "f  5.png"},
               {"100%%_%02d.png", 3, "100%_03.png"},
               {"%06d", 1234567, "1234567"}};
  for (const Case& c : cases) EXPECT_EQ(FramePattern(c.pattern).Format(c.number), c.expected);
}

// A pattern needs exactly one %d field, optionally with a width. The list covers no field, two
// fields, other conversions, a flag and an unfinished field; "a%%b" fails because an escaped
// percent sign is text and leaves no field at all.
TEST(FramePatternTest, RejectsAnythingButOneIntegerField) {
  for (const char* bad : {"plain.png", "%s.png", "%d_%d.png", "%x.png", "%-4d.png", "%", "a%%b"}) {
    EXPECT_THROW(FramePattern{bad}, ToolError) << bad;
  }
}

TEST(NaturalOrder, NumbersCompareByValue) {
  std::vector<std::string> names = {"f10.png", "f2.png", "f1.png", "g0.png", "f02.png", "F3.png"};
  // std::sort promises no order among equal elements, so NaturalLess itself has to separate f2
  // from f02, which have the same number. F3 comes first although 3 is greater than 1, because the
  // differing letter is compared before the number.
  std::sort(names.begin(), names.end(), NaturalLess);
  const std::vector<std::string> expected = {"F3.png",  "f1.png",  "f2.png",
                                             "f02.png", "f10.png", "g0.png"};
  EXPECT_EQ(names, expected);
}

// Builds a table with one record for each kind of value: a range, an option list, a switch and a
// text. Each index equals the record's position, and the lookup tests rely on both the indices and
// the order. Glow and Title get no display name, which the error message test uses.
std::vector<hostkit::ParameterRecord> SampleRecords() {
  std::vector<hostkit::ParameterRecord> records(4);
  records[0].index = 0;
  records[0].name = "Size";
  records[0].displayName = "Size";
  records[0].type = ffgl::kTypeStandard;
  // The lower bound is above zero so that the input "0" is out of range and has to be clamped.
  records[0].min = 0.1f;
  records[0].max = 1.0f;
  records[1].index = 1;
  records[1].name = "Render_Scale";
  records[1].displayName = "Render Scale";
  records[1].type = ffgl::kTypeOption;
  for (const char* label : {"Auto", "Full", "75%", "50%"}) {
    // The value of an element is the number of elements already stored, so Auto is 0, Full is 1,
    // 75% is 2 and 50% is 3. Inserting a label shifts the later values and the expected results
    // below.
    records[1].elements.push_back({label, float(records[1].elements.size())});
  }
  records[2].index = 2;
  records[2].name = "Glow";
  records[2].type = ffgl::kTypeBoolean;
  records[3].index = 3;
  records[3].name = "Title";
  records[3].type = ffgl::kTypeText;
  return records;
}

TEST(ParameterLookup, NamesDisplayNamesAndLooseSpellingsFindTheRecord) {
  const ParameterTable table(SampleRecords());
  // Case is ignored, and a space matches an underscore, so all four spellings lead to record 1.
  for (const char* name : {"Render_Scale", "Render Scale", "render scale", "RENDER_scale"}) {
    EXPECT_EQ(table.Find(name).index, 1u) << name;
  }
  EXPECT_EQ(table.Find("size").index, 0u);
}

TEST(ParameterLookup, UnknownNameListsTheValidOnes) {
  const ParameterTable table(SampleRecords());
  try {
    table.Find("Colour");
    FAIL() << "no error";
  } catch (const ToolError& e) {
    EXPECT_EQ(e.exitCode(), kExitUsage);
    const std::string text = e.what();
    EXPECT_NE(text.find("unknown parameter \"Colour\""), std::string::npos) << text;
    // The names appear in table order. A display name is added in brackets only where it differs
    // from the name, so Size stands alone although its record has one.
    EXPECT_NE(text.find("Size, Render_Scale (Render Scale), Glow, Title"), std::string::npos)
        << text;
  }
}

TEST(ParameterLookup, ValuesResolveByKind) {
  const ParameterTable table(SampleRecords());
  struct Case {
    const char* name;
    const char* value;
    float expected;
    bool warns;
  } cases[] = {
      {"Render Scale", "50%", 3.0f, false},
      {"Render Scale", "full", 1.0f, false},
      {"Render Scale", "2", 2.0f, false},
      {"Render Scale", "au", 0.0f, false},
      {"Size", "0.6", 0.6f, false},
      {"Size", "5", 1.0f, true},
      {"Size", "0", 0.1f, true},
      {"Size", "1e-1", 0.1f, false},
      {"Glow", "on", 1.0f, false},
      {"Glow", "Off", 0.0f, false},
      {"Glow", "1", 1.0f, false},
  };
  for (const Case& c : cases) {
    // A new list for each case, so that the count shows the warnings of this one setting and not
    // of those before it.
    std::vector<std::string> warnings;
    const ResolvedSetting r = table.Resolve({c.name, c.value}, &warnings);
    EXPECT_FLOAT_EQ(r.value, c.expected) << c.name << "=" << c.value;
    EXPECT_EQ(warnings.size(), c.warns ? 1u : 0u) << c.name << "=" << c.value;
  }
  std::vector<std::string> warnings;
  // Text is passed on unchanged in its own field, with isText telling the caller which field to
  // use.
  const ResolvedSetting text = table.Resolve({"Title", "Hello there"}, &warnings);
  EXPECT_TRUE(text.isText);
  EXPECT_EQ(text.text, "Hello there");
}

// Unlike a range, an option is never clamped: 9 and -1 name no element, and 1.5 lies between two.
// "75" is refused although it begins the label "75%", because it reads as a number and no element
// has that value.
TEST(ParameterLookup, ValuesThatFitNothingAreRejected) {
  const ParameterTable table(SampleRecords());
  const std::vector<ParameterSetting> bad = {
      {"Size", "big"},         {"Size", "nan"},         {"Size", "inf"},   {"Size", ""},
      {"Render Scale", "40%"}, {"Render Scale", "1.5"}, {"Glow", "maybe"}, {"Render Scale", "9"},
      {"Render Scale", "-1"},  {"Render Scale", "75"}};
  for (const ParameterSetting& s : bad) {
    std::vector<std::string> warnings;
    EXPECT_THROW(table.Resolve(s, &warnings), ToolError) << s.name << "=" << s.value;
  }
}

// PNG layouts people keep, all read as straight RGBA.
TEST(PngReading, ConvertsEveryLayoutToStraightRgba) {
  TempDir dir;
  struct Case {
    const char* name;
    int colourType;
    int bitDepth;
    // Samples are packed as PNG stores them. For grey1 the byte 0x40 is 01000000 in binary, so the
    // first pixel is 0 and the second is 1, which widens to 255. 16-bit samples have the high byte
    // first, and the expected results keep that byte: 0x1234 becomes 0x12.
    std::vector<uint8_t> samples;  // 2x1 pixels
    std::vector<uint8_t> palette;
    // Alpha values for the first palette entries. The list may be shorter than the palette: here
    // only entry 0 gets 64, and entry 1 stays opaque.
    std::vector<uint8_t> trns;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"grey8", PNG_COLOR_TYPE_GRAY, 8, {0, 200}, {}, {}, {0, 0, 0, 255, 200, 200, 200, 255}},
      {"grey1", PNG_COLOR_TYPE_GRAY, 1, {0x40}, {}, {}, {0, 0, 0, 255, 255, 255, 255, 255}},
      {"grey_alpha8",
       PNG_COLOR_TYPE_GRAY_ALPHA,
       8,
       {10, 0, 90, 128},
       {},
       {},
       {10, 10, 10, 0, 90, 90, 90, 128}},
      {"grey16",
       PNG_COLOR_TYPE_GRAY,
       16,
       {0x12, 0x34, 0xFF, 0xFF},
       {},
       {},
       {0x12, 0x12, 0x12, 255, 255, 255, 255, 255}},
      {"rgb8", PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, {}, {}, {1, 2, 3, 255, 4, 5, 6, 255}},
      {"rgba16",
       PNG_COLOR_TYPE_RGB_ALPHA,
       16,
       {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF},
       {},
       {},
       {255, 128, 0, 128, 0, 0, 0, 255}},
      {"palette_trns",
       PNG_COLOR_TYPE_PALETTE,
       8,
       {0, 1},
       {255, 0, 0, 0, 0, 255},
       {64},
       {255, 0, 0, 64, 0, 0, 255, 255}},
  };
  for (const Case& c : cases) {
    const std::string path = dir / (std::string(c.name) + ".png");
    ASSERT_TRUE(
        noxtools::EncodePng(path, 2, 1, c.colourType, c.bitDepth, c.samples, c.palette, c.trns))
        << c.name;
    const Image image = ReadPng(path);
    EXPECT_EQ(image.width, 2u) << c.name;
    EXPECT_EQ(image.height, 1u) << c.name;
    EXPECT_EQ(image.rgba, c.expected) << c.name;
  }
}

TEST(PngReading, BrokenFilesAreNamedInTheMessage) {
  TempDir dir;
  ASSERT_TRUE(noxtools::WriteRGBA(dir / "good.png", 8, 8, std::vector<uint8_t>(8 * 8 * 4, 77)));
  const std::string good = noxtools::ReadFileBytes(dir / "good.png");
  // The signature and the header chunk take 33 bytes, so a cut at 40 keeps a correct beginning and
  // ends inside the header of the next chunk.
  noxtools::WriteFileBytes(dir / "short.png", good.substr(0, 40));
  noxtools::WriteFileBytes(dir / "text.png", "just some words, no picture");
  std::string flipped = good;
  // XOR with a value other than zero is sure to change the byte. The length stays the same, so the
  // damage can be found only from the content.
  flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x5A);
  noxtools::WriteFileBytes(dir / "flipped.png", flipped);
  for (const char* name : {"short.png", "text.png", "flipped.png", "missing.png"}) {
    try {
      ReadPng(dir / name);
      // Does not end the test, so the remaining files are still tried.
      ADD_FAILURE() << name << " was read";
    } catch (const ToolError& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
      // A file that cannot be read counts as a failure of the run, not as a mistake in the command
      // line, and so has the other exit code.
      EXPECT_EQ(e.exitCode(), kExitFailure);
    }
  }
}

TEST(PngWriting, RoundTripsAndIsReproducible) {
  TempDir dir;
  Image image(5, 3);
  // The cast wraps at 256, which gives colours above their alpha: the second pixel is 148, 185,
  // 222 with alpha 3. Those must survive, because the file holds straight colour and nothing may
  // be clamped to alpha.
  for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = uint8_t(i * 37);
  WritePng(dir / "a.png", image);
  WritePng(dir / "b.png", image);
  // Equal bytes for equal pictures rule out anything in the file that changes from one write to
  // the next, such as a time.
  EXPECT_EQ(noxtools::ReadFileBytes(dir / "a.png"), noxtools::ReadFileBytes(dir / "b.png"));
  const noxtools::DecodedPng decoded = noxtools::DecodePng(dir / "a.png");
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
  EXPECT_EQ(decoded.bitDepth, 8);
  EXPECT_EQ(decoded.bytes, image.rgba);
  // WritePng does not create missing folders; it reports them as an error.
  EXPECT_THROW(WritePng(dir / "missing-folder/x.png", image), ToolError);
}

TEST(Resampling, KeepsFlatAreasAndValidPremultipliedColour) {
  // Every colour value is at or below the alpha of 200, as premultiplied pixels require.
  Image flat(40, 20);
  for (size_t i = 0; i < flat.rgba.size(); i += 4) {
    flat.rgba[i] = 60;
    flat.rgba[i + 1] = 120;
    flat.rgba[i + 2] = 30;
    flat.rgba[i + 3] = 200;
  }
  // Covers shrinking, the same size, enlarging and a single pixel. On a flat picture the filter
  // weights have to add up to one everywhere, borders included, or the values would drift from 60
  // and 200.
  for (const Size& s : {Size{13, 7}, Size{40, 20}, Size{97, 51}, Size{1, 1}}) {
    const Image out = ResamplePremultiplied(flat, s.width, s.height);
    ASSERT_EQ(out.rgba.size(), size_t(s.width) * s.height * 4);
    for (size_t i = 0; i < out.rgba.size(); i += 4) {
      ASSERT_EQ(out.rgba[i + 3], 200);
      ASSERT_EQ(out.rgba[i], 60);
    }
  }
  // A hard edge between opaque white and transparent: every result stays valid.
  Image edge(9, 9);
  for (uint32_t y = 0; y < 9; ++y) {
    for (uint32_t x = 0; x < 4; ++x) std::fill(edge.pixel(x, y), edge.pixel(x, y) + 4, 255);
  }
  // Nine columns become four, so one output column covers 2.25 source columns. The second spans
  // 2.25 to 4.5 and contains the edge at 4, which forces a mix of white and transparent pixels.
  const Image out = ResamplePremultiplied(edge, 4, 4);
  EXPECT_EQ(CountColourAboveAlpha(out.rgba), 0u);
}

TEST(ContactSheetTest, SamplesEvenlyIncludingFirstAndLast) {
  ContactSheet sheet(12, 120, {640, 360}, 0);
  int wanted = 0;
  // Asks about every frame before one is added, so the answers have to follow from the frame
  // number and must not be used up by asking.
  for (int64_t i = 0; i < 120; ++i) wanted += sheet.Wants(i) ? 1 : 0;
  EXPECT_EQ(wanted, 12);
  EXPECT_TRUE(sheet.Wants(0));
  EXPECT_TRUE(sheet.Wants(119));
  for (int64_t i = 0; i < 120; ++i) {
    if (sheet.Wants(i)) sheet.Add(i, Image(640, 360));
  }
  const Image composed = sheet.Compose();
  EXPECT_LE(composed.width, 1280u);
  // Four columns need five gaps of 8 pixels, 40 in all. That leaves (1280 - 40) / 4 = 310 for each
  // picture, and 8 + 4 * 318 gives exactly 1280.
  EXPECT_EQ(composed.width, 8u + 4u * (((1280u - 40u) / 4u) + 8u));
  // The sheet has to be opaque everywhere, both in the gaps and behind the frames.
  for (size_t i = 3; i < composed.rgba.size(); i += 4) ASSERT_EQ(composed.rgba[i], 255);
}

TEST(ContactSheetTest, ShortAndEndlessRendersStayBounded) {
  // Three frames for twelve places give one row of three columns: 8 + 3 * 108 = 332 wide and 66
  // high, with the frames at their own size.
  ContactSheet few(12, 3, {100, 50}, 0);
  for (int64_t i = 0; i < 3; ++i) few.Add(i, Image(100, 50));
  const Image small = few.Compose();
  EXPECT_EQ(small.width, 8u + 3u * (100u + 8u));  // never enlarged
  EXPECT_EQ(small.height, 8u + 50u + 8u);

  // A frame count of -1 stands for a render of unknown length. Frames can then be chosen only
  // while they arrive, and the sheet still has to come out at the requested width of 256.
  ContactSheet endless(4, -1, {64, 32}, 256);
  for (int64_t i = 0; i < 1000; ++i) {
    if (endless.Wants(i)) endless.Add(i, Image(64, 32));
  }
  const Image sheet = endless.Compose();
  EXPECT_EQ(sheet.width, 256u);
  EXPECT_EQ(ContactSheet::ColumnsFor(4), 2);
}

TEST(OutputFolderTest, NothingAppearsWithoutCommit) {
  TempDir dir;
  {
    OutputFolder folder(dir / "render");
    noxtools::WriteFileBytes(folder.PathFor("frame_0000.png"), "x");
  }
  // Lists the parent folder, so a temporary folder left beside the target would be noticed as well
  // as the target itself. The inner block matters because the check has to run after the
  // destructor.
  EXPECT_TRUE(noxtools::ListFolder(dir.path()).empty());
}

TEST(OutputFolderTest, CommitPlacesTheFramesAndReplacesEarlierOutput) {
  TempDir dir;
  // Neither folder exists yet, so the first commit also has to create the parent.
  const std::string target = dir / "nested/render";
  {
    OutputFolder folder(target);
    // Written as the tool writes them, so they carry the marker of our output.
    for (const char* name : {"frame_0000.png", "frame_0001.png", "contact_sheet.png"}) {
      WritePng(folder.PathFor(name), Image(2, 2));
    }
    folder.Commit();
  }
  // Differs from the first frames in size and content, so reading it back proves which run the
  // file comes from.
  Image fresh(3, 1);
  fresh.rgba.assign(fresh.byteSize(), 200);
  {
    // A trailing slash must lead to the same folder.
    OutputFolder folder(target + "/");
    WritePng(folder.PathFor("frame_0000.png"), fresh);
    folder.Commit();
  }
  // The second run wrote one file, and the other two of the first run are gone: a commit replaces
  // the folder as a whole and does not merge into it.
  EXPECT_EQ(noxtools::ListFolder(target), std::vector<std::string>{"frame_0000.png"});
  EXPECT_EQ(ReadPng(target + "/frame_0000.png").rgba, fresh.rgba);
  // Nothing may stay beside the target, neither the earlier output nor a temporary folder.
  EXPECT_EQ(noxtools::ListFolder(dir / "nested"), std::vector<std::string>{"render"});
}

TEST(OutputFolderTest, RefusesFoldersHoldingOtherFiles) {
  TempDir dir;
  noxtools::WriteFileBytes(dir / "notes.txt", "keep me");
  // Three kinds of target are refused in the constructor, before a frame is rendered: a folder
  // with a foreign file, a path that is a file, and the current folder.
  EXPECT_THROW(OutputFolder{dir.path()}, ToolError);
  EXPECT_THROW(OutputFolder{dir / "notes.txt"}, ToolError);
  EXPECT_THROW(OutputFolder{"."}, ToolError);
  EXPECT_EQ(noxtools::ReadFileBytes(dir / "notes.txt"), "keep me");
  // Our file names prove nothing: other tools write frame_0000.png too. Only the
  // marker inside our own files does, and every foreign file is named.
  TempDir frames;
  ASSERT_TRUE(noxtools::WriteRGBA(frames / "frame_0000.png", 1, 1, {1, 2, 3, 4}));
  noxtools::WriteFileBytes(frames / "contact_sheet.png", "not even a picture");
  WritePng(frames / "frame_0001.png", Image(1, 1));
  try {
    OutputFolder folder(frames.path());
    ADD_FAILURE() << "a folder of someone else's frames was accepted";
  } catch (const ToolError& e) {
    // The foreign files are listed in sorted order. frame_0001.png carries the marker and is
    // therefore not among them.
    EXPECT_NE(std::string(e.what()).find("holds other files (contact_sheet.png, frame_0000.png)"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(noxtools::ListFolder(frames.path()).size(), 3u);
  EXPECT_TRUE(PngHasRenderMarker(frames / "frame_0001.png"));
  EXPECT_FALSE(PngHasRenderMarker(frames / "frame_0000.png"));
  // A frame name needs at least one digit and nothing but digits before the extension; their
  // number is not fixed at four.
  EXPECT_TRUE(IsRenderOutputName("frame_12345.png"));
  EXPECT_FALSE(IsRenderOutputName("frame_12a.png"));
  EXPECT_FALSE(IsRenderOutputName("frame_.png"));
}

struct Coverage {
  double alpha = 0.0;    // summed alpha, in pixels
  double centreX = 0.0;  // alpha-weighted centre
};

// The centre is first a sum of x times alpha and is divided by the total alpha at the end. Two
// opaque pixels at x = 2 and x = 4 give an alpha of 2, a sum of 6 and a centre of 3. A fully
// transparent picture keeps a centre of 0, because the division is skipped.
Coverage Measure(const Image& image) {
  Coverage c;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const double a = image.pixel(x, y)[3] / 255.0;
      c.alpha += a;
      c.centreX += a * x;
    }
  }
  if (c.alpha > 0) c.centreX /= c.alpha;
  return c;
}

TEST(DemoClipTest, AFigureOnTransparencyThatTravels) {
  const Image first = RenderDemoFrame(320, 180, 0.0);
  const Image later = RenderDemoFrame(320, 180, 1.5);
  EXPECT_EQ(first.rgba, RenderDemoFrame(320, 180, 0.0).rgba);  // a pure function of time
  const Coverage a = Measure(first), b = Measure(later);
  // A subject of a sensible size: between 4% and 40% of the frame.
  EXPECT_GT(a.alpha, 0.04 * 320 * 180);
  // Of the 57600 pixels, the figure has to cover more than 2304 and fewer than 23040, with partly
  // transparent pixels counted by their alpha.
  EXPECT_LT(a.alpha, 0.40 * 320 * 180);
  // Corners and borders stay transparent, the middle of the body is opaque.
  EXPECT_EQ(first.pixel(0, 0)[3], 0);
  EXPECT_EQ(first.pixel(319, 179)[3], 0);
  // It walks: at least a sixth of the width in 1.5 seconds.
  EXPECT_GT(b.centreX - a.centreX, 320.0 / 6.0);
  // Textured: many distinct colours on the body.
  std::vector<uint32_t> colours;
  for (size_t i = 0; i < first.rgba.size(); i += 4) {
    // Only opaque pixels count, so the soft outline adds no colours of its own.
    if (first.rgba[i + 3] == 255) {
      // Dividing by 32 leaves eight levels for each channel, packed into nine bits. Slightly
      // different shades fall together, so the count reflects clearly different colours and not
      // smooth shading.
      colours.push_back(uint32_t(first.rgba[i] / 32) << 6 | uint32_t(first.rgba[i + 1] / 32) << 3 |
                        uint32_t(first.rgba[i + 2] / 32));
    }
  }
  std::sort(colours.begin(), colours.end());
  // std::unique removes only neighbouring duplicates, which is why the list is sorted first.
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  EXPECT_GT(colours.size(), 20u);
}

}  // namespace
}  // namespace noxrender
