/*
 * Calls the shell commands by name with JSON arguments and compares their answers or error texts
 * word for word. One walk sends the granted commands through a harness run, one JSON request per
 * line; everything else calls a HostFixture in the test itself, backed by a fake desktop. Tables
 * of ShellCase rows cover single calls, and the tests after them cover state that lasts over
 * several calls: window size, event listeners, images and menus. There the id from one answer is
 * the argument of the next call, so the order of the steps matters. Each test makes its own
 * fixture, so listeners and resources do not carry over.
 */
#include "core/shell/image_service.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <map>

namespace {

using leafmark::Json;
using leafmark::test::generated_context;
using leafmark::test::HostFixture;
using leafmark::test::run_harness;
using leafmark::test::TempDir;

// Arguments for the walk where empty ones would act (end or restart the harness, reach the network).
const std::map<std::string, Json> kWalkArguments{
    {"plugin:process|exit", Json{{"code", "now"}}},
    {"plugin:updater|check", Json{{"timeout", "soon"}}},
};

// Sends every granted command except restart and requires an answer to each. An error about bad
// arguments still proves that the command is served; only the exact "not found" text proves that
// it is not.
TEST(ShellServices, EveryGrantedCommandButTrayIsServedThroughTheHarness) {
  TempDir dir;
  std::string input;
  std::vector<std::string> walked;
  for (const auto& [name, grants] : generated_context().permissions.allowed) {
    if (name == "plugin:process|restart") continue;  // would start the harness again; served: see below
    const auto given = kWalkArguments.find(name);
    // Commands without an entry in the map get an empty object, so many of them are expected to
    // fail on a missing argument.
    const Json args = given == kWalkArguments.end() ? Json::object() : given->second;
    // The command name doubles as the request id, so answers can be matched by name whatever order
    // they arrive in.
    input += leafmark::to_json_text(Json{{"id", name}, {"cmd", name}, {"args", args}}) + "\n";
    walked.push_back(name);
  }
  const auto run = run_harness(dir.path(), input);
  EXPECT_EQ(run.exit_code, 0);
  std::map<std::string, Json> answers;
  for (const auto& line : run.lines) {
    // Output lines without an id answer no request and are passed over.
    if (line.contains("id")) answers[line["id"].get<std::string>()] = line;
  }
  // A fixed count, so granting or withdrawing a command makes this test fail until the number is
  // changed on purpose. Restart is not included, as the loop skips it before adding the name.
  ASSERT_EQ(walked.size(), 101u);
  int tray = 0;
  for (const auto& name : walked) {
    ASSERT_TRUE(answers.contains(name)) << name << " got no answer";
    const Json& answer = answers[name];
    const bool not_found = answer["ok"] == false && answer["error"] == "Command " + name + " not found";
    // The tray commands are granted but must answer as not found. They make up 12 of the 101,
    // which leaves 89 that must be served.
    if (name.starts_with("plugin:tray|")) {
      EXPECT_TRUE(not_found) << leafmark::to_json_text(answer);
      ++tray;
    } else {
      EXPECT_FALSE(not_found) << name;
      if (answer["ok"] == false) {
        // A space in the error text is the sign of a message in words, as opposed to a bare code.
        EXPECT_NE(answer["error"].get<std::string>().find(' '), std::string::npos) << name;
      }
    }
  }
  EXPECT_EQ(tray, 12);
  // Restart is tried here against the fixture, whose process object just records the call, so
  // nothing is started again.
  HostFixture host;
  EXPECT_EQ(host.ok("plugin:process|restart", Json::object()), Json(nullptr));
  EXPECT_EQ(host.process.calls, std::vector<std::string>{"restart"});
}

// One command call and its expected outcome. A null answer pointer selects the failure branch,
// while a successful JSON null is written as the text "null"; the two must not be mixed up.
struct ShellCase {
  const char* command;
  const char* args;
  const char* answer;  ///< the JSON answer, or null when the call fails
  const char* error;   ///< the error text when it fails
};

// GoogleTest finds this by its name and the type's namespace. Without it a failing row would be
// printed as raw bytes, mostly pointer values.
void PrintTo(const ShellCase& c, std::ostream* out) { *out << c.command << " " << c.args; }

class ShellCommandAnswers : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellCommandAnswers, AnswerOrFailWithTheExactText) {
  HostFixture host;
  const auto& c = GetParam();
  // The row's arguments must be valid JSON, since parse throws on anything else.
  auto result = host.call(c.command, Json::parse(c.args));
  if (c.answer != nullptr) {
    ASSERT_TRUE(result) << result.message();
    // Both sides are compared as parsed JSON, so spacing in the row's text makes no difference.
    EXPECT_EQ(*result, Json::parse(c.answer));
  } else {
    // The streamed part is evaluated only when the assertion fails, that is, when there is a value
    // to read.
    ASSERT_FALSE(result) << leafmark::to_json_text(*result);
    EXPECT_EQ(result.message(), c.error);
  }
}

// Fills the unused side of a row: the error of a call that succeeds, or the answer of one that
// fails.
const char* kMissing = nullptr;

// The version is spelled out here, while a later test compares it with the generated context, so a
// new version needs a change in this row too. A bundle type of null is a successful answer. The
// first listener row passes a valid handler, so only the space in "back button" can be the reason
// for its refusal.
INSTANTIATE_TEST_SUITE_P(
    App, ShellCommandAnswers,
    ::testing::Values(ShellCase{"plugin:app|version", "{}", R"("1.0.3")", kMissing},
                      ShellCase{"plugin:app|name", "{}", R"("Leafmark")", kMissing},
                      ShellCase{"plugin:app|identifier", "{}", R"("com.leafmark.app")", kMissing},
                      ShellCase{"plugin:app|shell_version", "{}", R"("fake desktop 1")", kMissing},
                      ShellCase{"plugin:app|supports_multiple_windows", "{}", "true", kMissing},
                      ShellCase{"plugin:app|bundle_type", "{}", "null", kMissing},
                      ShellCase{"plugin:app|register_listener", R"({"event":"back button","handler":"__CHANNEL__:1"})",
                                kMissing,
                                "invalid args `event` for command `register_listener`: Event name must include only "
                                "alphanumeric characters, `-`, `/`, `:` and `_`."},
                      ShellCase{"plugin:app|register_listener", R"({"event":"back-button"})", kMissing,
                                "invalid args `handler` for command `register_listener`: command register_listener "
                                "missing required key handler"},
                      ShellCase{"plugin:app|remove_listener", R"({"event":"back-button","channelId":4})", kMissing,
                                "no listener of back-button on channel 4"}));

// Emitting an event that nobody listens to succeeds with null. An empty event name gets the same
// text as one with forbidden characters. A handler needs the channel prefix before its number, so
// a bare "7" is refused. Event ids are unsigned 32-bit numbers, which puts -1 just below the
// range.
INSTANTIATE_TEST_SUITE_P(
    Event, ShellCommandAnswers,
    ::testing::Values(
        ShellCase{"plugin:event|emit", R"({"event":"nobody-listens","payload":1})", "null", kMissing},
        ShellCase{"plugin:event|emit", R"({"event":""})", kMissing,
                  "invalid args `event` for command `emit`: Event name must include only alphanumeric characters, `-`, "
                  "`/`, `:` and `_`."},
        ShellCase{"plugin:event|listen", R"({"event":"x","handler":"7"})", kMissing,
                  "invalid args `handler` for command `listen`: expected a channel, \"__CHANNEL__:\" followed by its "
                  "number, got 7"},
        ShellCase{"plugin:event|emit_to", R"({"event":"x"})", kMissing,
                  "invalid args `target` for command `emit_to`: command emit_to missing required key target"},
        ShellCase{
            "plugin:event|unlisten", R"({"event":"x","eventId":-1})", kMissing,
            "invalid args `eventId` for command `unlisten`: expected a whole number from 0 to 4294967295, got -1"}));

// A 2 × 1 image needs 2 × 1 × 4 = 8 bytes, so four are too few. Sides start at 1, and 256 is the
// first number that does not fit a byte. The id 999 has the right type but was never handed out,
// whereas "one" already fails on its type, so the two texts differ.
INSTANTIATE_TEST_SUITE_P(
    Image, ShellCommandAnswers,
    ::testing::Values(ShellCase{"plugin:image|new", R"({"width":2,"height":1,"rgba":[1,2,3,4]})", kMissing,
                                "invalid args `rgba` for command `new`: expected width × height × 4 bytes"},
                      ShellCase{"plugin:image|new", R"({"width":0,"height":1,"rgba":[]})", kMissing,
                                "invalid args `width` for command `new`: expected a side from 1 to 8192 pixels"},
                      ShellCase{"plugin:image|new", R"({"width":1,"height":1,"rgba":[1,2,3,256]})", kMissing,
                                "invalid args `rgba` for command `new`: expected a list of bytes"},
                      ShellCase{"plugin:image|from_bytes", R"({"bytes":[1,2,3]})", kMissing,
                                "the image is not a PNG image"},
                      ShellCase{"plugin:image|from_path", R"({"path":"/nonexistent/cover.png"})", kMissing,
                                "the image file /nonexistent/cover.png cannot be opened"},
                      ShellCase{"plugin:image|size", R"({"rid":999})", kMissing, "The resource id 999 is invalid."},
                      ShellCase{"plugin:image|rgba", R"({"rid":"one"})", kMissing,
                                "invalid args `rid` for command `rgba`: expected a whole number, got a text"}));

// A number given as the item text is refused and not converted. The append row leaves out the rid,
// and the error names that key although the list of items is empty as well. The last row answers
// null although no menu with id 1 has been made.
INSTANTIATE_TEST_SUITE_P(
    Menu, ShellCommandAnswers,
    ::testing::Values(ShellCase{"plugin:menu|new", R"({"kind":"Toolbar"})", kMissing,
                                "invalid args `kind` for command `new`: unknown menu kind Toolbar"},
                      ShellCase{"plugin:menu|new", R"({"kind":"Predefined","options":{"item":"Format"}})", kMissing,
                                "invalid args `options` for command `new`: a predefined item names one of Separator, "
                                "Copy, Cut, Paste, SelectAll, Undo, Redo, CloseWindow, Quit"},
                      ShellCase{"plugin:menu|new", R"({"kind":"MenuItem","options":{"text":3}})", kMissing,
                                "invalid args `options` for command `new`: text must be a text"},
                      ShellCase{"plugin:menu|text", R"({"rid":999,"kind":"MenuItem"})", kMissing,
                                "The resource id 999 is invalid."},
                      ShellCase{"plugin:menu|append", R"({"kind":"Menu","items":[]})", kMissing,
                                "invalid args `rid` for command `append`: command append missing required key rid"},
                      ShellCase{"plugin:menu|set_as_help_menu_for_nsapp", R"({"rid":1})", "null", kMissing}));

// Joining also normalises: "a", "b/../c" and "d/" become a/c/d. An empty path normalises to ".",
// and only the last extension counts, so export.tar.gz gives gz. A directory may be given by
// number or by name. Number 22 is known but has no folder on this system, while 99 is not known at
// all, hence two different errors. The extra path may neither climb out with ".." nor be absolute.
INSTANTIATE_TEST_SUITE_P(
    Path, ShellCommandAnswers,
    ::testing::Values(
        ShellCase{"plugin:path|join", R"({"paths":["a","b/../c","d/"]})", R"("a/c/d")", kMissing},
        ShellCase{"plugin:path|join", R"({"paths":"a"})", kMissing,
                  "invalid args `paths` for command `join`: expected a list of texts"},
        ShellCase{"plugin:path|normalize", R"({"path":"/a//b/./c/"})", R"("/a/b/c")", kMissing},
        ShellCase{"plugin:path|normalize", R"({"path":""})", R"(".")", kMissing},
        ShellCase{"plugin:path|dirname", R"({"path":"/books/cover.png"})", R"("/books")", kMissing},
        ShellCase{"plugin:path|dirname", R"({"path":"cover.png"})", kMissing,
                  "Couldn't get the parent directory of cover.png"},
        ShellCase{"plugin:path|basename", R"({"path":"/books/cover.png","ext":".png"})", R"("cover")", kMissing},
        ShellCase{"plugin:path|extname", R"({"path":"/books/export.tar.gz"})", R"("gz")", kMissing},
        ShellCase{"plugin:path|extname", R"({"path":"/books/README"})", kMissing,
                  "Couldn't get the extension of /books/README"},
        ShellCase{"plugin:path|is_absolute", R"({"path":"books/a"})", "false", kMissing},
        ShellCase{"plugin:path|is_absolute", R"({"path":7})", kMissing,
                  "invalid args `path` for command `is_absolute`: expected a text, got an integer"},
        ShellCase{"plugin:path|resolve_directory", R"({"directory":13})", R"("/home/reader/.config/com.leafmark.app")",
                  kMissing},
        ShellCase{"plugin:path|resolve_directory", R"({"directory":"AppLog","path":"today.log"})",
                  R"("/home/reader/.local/share/com.leafmark.app/logs/today.log")", kMissing},
        ShellCase{"plugin:path|resolve_directory", R"({"directory":6})", R"("/home/reader/Documents")", kMissing},
        ShellCase{"plugin:path|resolve_directory", R"({"directory":14,"path":"../../.ssh"})", kMissing,
                  "invalid args `path` for command `resolve_directory`: the path must stay inside the folder"},
        ShellCase{"plugin:path|resolve_directory", R"({"directory":14,"path":"/etc"})", kMissing,
                  "invalid args `path` for command `resolve_directory`: the path must stay inside the folder"},
        ShellCase{"plugin:path|resolve_directory", R"({"directory":22})", kMissing,
                  "unknown path: this system has no Runtime folder"},
        ShellCase{"plugin:path|resolve_directory", R"({"directory":99})", kMissing,
                  "invalid args `directory` for command `resolve_directory`: unknown directory 99"}));

// The expected numbers are those of the fake desktop. Leaving out the label reaches the main
// window, as "main" does. The point at x = -5 lies left of the first monitor, which starts at 0,
// and that gives null, not an error. The work area is 1043 high against a full 1080, a difference
// that the maximise test depends on. A label of the wrong type is an argument error, while an
// unknown one gives "window not found".
INSTANTIATE_TEST_SUITE_P(
    Window, ShellCommandAnswers,
    ::testing::Values(
        ShellCase{"plugin:window|title", "{}", R"("Leafmark")", kMissing},
        ShellCase{"plugin:window|title", R"({"label":"settings"})", kMissing, "window not found"},
        ShellCase{"plugin:window|inner_size", R"({"label":"main"})", R"({"width":1280,"height":820})", kMissing},
        ShellCase{"plugin:window|outer_position", "{}", R"({"x":100,"y":80})", kMissing},
        ShellCase{"plugin:window|is_maximized", "{}", "false", kMissing},
        ShellCase{"plugin:window|is_resizable", "{}", "true", kMissing},
        ShellCase{"plugin:window|scale_factor", "{}", "1.0", kMissing},
        ShellCase{"plugin:window|theme", "{}", R"("light")", kMissing},
        ShellCase{"plugin:window|activity_name", "{}", "null", kMissing},
        ShellCase{"plugin:window|get_all_windows", "{}", R"(["main"])", kMissing},
        ShellCase{"plugin:window|cursor_position", "{}", R"({"x":10,"y":20})", kMissing},
        ShellCase{
            "plugin:window|current_monitor", "{}",
            R"({"name":"FAKE-1","size":{"width":1920,"height":1080},"position":{"x":0,"y":0},"workArea":{"position":{"x":0,"y":0},"size":{"width":1920,"height":1043}},"scaleFactor":1.0})",
            kMissing},
        ShellCase{"plugin:window|monitor_from_point", R"({"x":-5,"y":0})", "null", kMissing},
        ShellCase{"plugin:window|monitor_from_point", R"({"x":"left","y":0})", kMissing,
                  "invalid args `x` for command `monitor_from_point`: expected a number"},
        ShellCase{"plugin:window|is_focused", R"({"label":4})", kMissing,
                  "invalid args `label` for command `is_focused`: expected a text, got an integer"}));

// The webview fills the window, so its size equals the window's inner size. An unknown label is
// reported with the text the window commands use.
INSTANTIATE_TEST_SUITE_P(Webview, ShellCommandAnswers,
                         ::testing::Values(ShellCase{"plugin:webview|get_all_webviews", "{}",
                                                     R"([{"label":"main","windowLabel":"main"}])", kMissing},
                                           ShellCase{"plugin:webview|webview_size", "{}",
                                                     R"({"width":1280,"height":820})", kMissing},
                                           ShellCase{"plugin:webview|webview_position", R"({"label":"other"})",
                                                     kMissing, "window not found"}));

TEST(ShellServices, TheVersionIsTheManifestsAndTheSecondMonitorIsFoundByItsPoint) {
  HostFixture host;
  EXPECT_EQ(host.ok("plugin:app|version", Json::object()), generated_context().version);
  // The first monitor is 1920 wide and starts at 0, so x = 2000 is past its right edge and must
  // fall on the second one.
  EXPECT_EQ(host.ok("plugin:window|monitor_from_point", Json{{"x", 2000}, {"y", 10}})["name"], "FAKE-2");
  EXPECT_EQ(host.ok("plugin:window|available_monitors", Json::object()).size(), 2u);
  EXPECT_EQ(host.ok("plugin:window|primary_monitor", Json::object())["name"], "FAKE-1");
}

// One command does both: the first call maximises and the second restores. The old size has to be
// kept in between, because the second call passes nothing to restore from.
TEST(ShellServices, TheTitleBarToggleMaximisesAndRestores) {
  HostFixture host;
  EXPECT_EQ(host.ok("plugin:window|internal_toggle_maximize", Json::object()), Json(nullptr));
  EXPECT_EQ(host.ok("plugin:window|is_maximized", Json::object()), true);
  // A maximised window takes the work area, 1920 × 1043, not the full 1920 × 1080 of the monitor.
  EXPECT_EQ(host.ok("plugin:window|inner_size", Json::object()), Json::parse(R"({"width":1920,"height":1043})"));
  host.ok("plugin:window|internal_toggle_maximize", Json::object());
  EXPECT_EQ(host.ok("plugin:window|is_maximized", Json::object()), false);
  EXPECT_EQ(host.ok("plugin:window|inner_size", Json::object()), Json::parse(R"({"width":1280,"height":820})"));
}

// Follows two listeners of one event, one without a target and one bound to main. The count of
// channel messages after each step shows who was reached.
TEST(ShellServices, EventsReachTheirListenersUntilUnlistened) {
  HostFixture host;
  // The answer is the event id. It comes back inside each delivered message and is what unlisten
  // asks for.
  const Json everywhere = host.ok("plugin:event|listen", Json{{"event", "book-saved"}, {"handler", "__CHANNEL__:3"}});
  const Json main_only =
      host.ok("plugin:event|listen", Json{{"event", "book-saved"}, {"target", "main"}, {"handler", "__CHANNEL__:4"}});
  ASSERT_TRUE(everywhere.is_number_unsigned());
  host.ok("plugin:event|emit", Json{{"event", "book-saved"}, {"payload", Json{{"id", "b1"}}}});
  // An emit without a target reaches both listeners, the earlier registration first.
  ASSERT_EQ(host.channel_messages.size(), 2u);
  EXPECT_EQ(host.channel_messages[0],
            (Json{{"index", 0},
                  {"message", Json{{"event", "book-saved"}, {"id", everywhere}, {"payload", Json{{"id", "b1"}}}}}}));
  host.ok("plugin:event|emit_to", Json{{"target", "settings"}, {"event", "book-saved"}});
  ASSERT_EQ(host.channel_messages.size(), 3u);  // only the listener without a target
  // The target is settings, so the listener bound to main is left out and the one without a target
  // still hears it.
  EXPECT_EQ(host.channel_messages[2]["message"]["id"], everywhere);
  host.ok("plugin:event|emit", Json{{"event", "other-event"}});
  EXPECT_EQ(host.channel_messages.size(), 3u);
  host.ok("plugin:event|unlisten", Json{{"event", "book-saved"}, {"eventId", everywhere}});
  ASSERT_EQ(host.channel_messages.size(), 4u);
  // The index counts per channel, not overall. The first listener has received messages 0 and 1,
  // so its end mark carries 2, although it is the fourth entry in the shared list.
  EXPECT_EQ(host.channel_messages[3], (Json{{"index", 2}, {"end", true}}));
  host.ok("plugin:event|emit", Json{{"event", "book-saved"}});
  ASSERT_EQ(host.channel_messages.size(), 5u);
  // After the first listener is gone, the untargeted emit reaches just the one bound to main.
  EXPECT_EQ(host.channel_messages[4]["message"]["id"], main_only);
  // The host raises events the same way.
  EXPECT_EQ(host.shell.events->emit("book-saved", std::nullopt, Json(1)), 1u);
}

// Encodes raw RGBA pixels as a PNG in memory with libpng's simplified interface. The pixels must
// hold width × height × 4 bytes, because libpng reads that many and is given no length. A row
// stride of 0 lets it work out the row length itself.
std::vector<std::uint8_t> png_of(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer given, this call writes nothing and only reports in size how much room is
  // needed.
  EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr), 0);
  std::vector<std::uint8_t> bytes(size);
  // The second call writes into the buffer and sets size to the bytes really used, so the buffer
  // is cut to that length afterwards.
  EXPECT_NE(png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr), 0);
  bytes.resize(size);
  return bytes;
}

// Makes the same image in three ways, from pixels, from PNG bytes and from a file, and reads each
// back by its resource id.
TEST(ShellServices, ImagesAreHeldAsResourcesUntilClosed) {
  HostFixture host;
  // Two pixels, opaque red and blue with alpha 128. The partial alpha shows whether transparency
  // survives the way through PNG unchanged.
  const std::vector<std::uint8_t> pixels{255, 0, 0, 255, 0, 0, 255, 128};
  const Json made = host.ok("plugin:image|new", Json{{"width", 2}, {"height", 1}, {"rgba", pixels}});
  EXPECT_EQ(host.ok("plugin:image|size", Json{{"rid", made}}), Json::parse(R"({"width":2,"height":1})"));
  EXPECT_EQ(host.ok("plugin:image|rgba", Json{{"rid", made}}), Json(pixels));
  const Json decoded = host.ok("plugin:image|from_bytes", Json{{"bytes", png_of(2, 1, pixels)}});
  EXPECT_EQ(host.ok("plugin:image|rgba", Json{{"rid", decoded}}), Json(pixels));
  TempDir dir;
  const auto file = dir.path() / "icon.png";
  {
    const auto bytes = png_of(2, 1, pixels);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): bytes written as chars
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The stream above is a temporary that closes at the end of its statement, so the file is fully
  // written before it is read here.
  const Json read = host.ok("plugin:image|from_path", Json{{"path", file.string()}});
  EXPECT_EQ(host.ok("plugin:image|size", Json{{"rid", read}}), Json::parse(R"({"width":2,"height":1})"));
  host.ok("plugin:resources|close", Json{{"rid", made}});
  // A closed id fails with the same text as one that never existed.
  EXPECT_EQ(host.error("plugin:image|size", Json{{"rid", made}}), "The resource id " + made.dump() + " is invalid.");
  // A resource that is not an image is not read as one.
  const Json menu = host.ok("plugin:menu|new", Json{{"kind", "Menu"}})[0];
  // The id is valid but belongs to a menu, so the image command must check the kind of resource
  // and not just that the id exists.
  EXPECT_EQ(host.error("plugin:image|rgba", Json{{"rid", menu}}), "The resource id " + menu.dump() + " is invalid.");
}

// Builds a menu from separately made items, shows it on the window, changes it while shown,
// chooses from it and takes it apart. Creating an item yields a pair of resource id and item id,
// so element 0 goes into later calls.
TEST(ShellServices, AWindowMenuIsBuiltShownChangedAndChosenFrom) {
  HostFixture host;
  const Json menu = host.ok("plugin:menu|new", Json{{"kind", "Menu"}, {"handler", "__CHANNEL__:8"}});
  const Json open = host.ok(
      "plugin:menu|new",
      Json{{"kind", "MenuItem"}, {"options", Json{{"id", "open"}, {"text", "Open"}}}, {"handler", "__CHANNEL__:9"}});
  const Json shelf =
      host.ok("plugin:menu|new", Json{{"kind", "Check"}, {"options", Json{{"text", "Shelf"}, {"checked", true}}}});
  // The second element is the item id from the options, which get and choose look items up by.
  EXPECT_EQ(open[1], "open");
  // The item is named with its true kind, so the refusal is about the kind itself: a MenuItem
  // cannot hold others.
  EXPECT_EQ(host.error("plugin:menu|append", Json{{"rid", open[0]}, {"kind", "MenuItem"}, {"items", Json::array()}}),
            "invalid args `kind` for command `append`: only a menu or submenu has items");
  // The list is flat here, an id followed by a kind, where each item has to be a pair of its own.
  EXPECT_EQ(host.error("plugin:menu|append",
                       Json{{"rid", menu[0]}, {"kind", "Menu"}, {"items", Json::array({menu[0], "Menu"})}}),
            "invalid args `items` for command `append`: expected a list of [rid, kind] pairs");
  host.ok("plugin:menu|append",
          Json{{"rid", menu[0]}, {"kind", "Menu"}, {"items", Json::array({Json::array({open[0], "MenuItem"})})}});
  // Position 0 puts the check item before the one appended earlier, so Shelf is child 0 and Open
  // is child 1 in all that follows.
  host.ok("plugin:menu|insert", Json{{"rid", menu[0]},
                                     {"kind", "Menu"},
                                     {"items", Json::array({Json::array({shelf[0], "Check"})})},
                                     {"position", 0}});
  EXPECT_EQ(host.ok("plugin:menu|items", Json{{"rid", menu[0]}, {"kind", "Menu"}}),
            Json::array({Json::array({shelf[0], "Check"}), Json::array({open[0], "MenuItem"})}));
  EXPECT_EQ(host.ok("plugin:menu|get", Json{{"rid", menu[0]}, {"kind", "Menu"}, {"id", "open"}}),
            Json::array({open[0], "MenuItem"}));
  EXPECT_EQ(host.ok("plugin:menu|is_checked", Json{{"rid", shelf[0]}, {"kind", "Check"}}), true);
  // The kind in the call must match the resource, so an id with the wrong kind is refused before
  // its state is read.
  EXPECT_EQ(host.error("plugin:menu|is_checked", Json{{"rid", open[0]}, {"kind", "Check"}}),
            "invalid args `kind` for command `is_checked`: the resource is a MenuItem, not a Check");

  // Answers with the menu shown until now, which is null the first time. The later call with the
  // default menu gets this one back as an id and kind pair.
  EXPECT_EQ(host.ok("plugin:menu|set_as_window_menu", Json{{"rid", menu[0]}}), Json(nullptr));
  ASSERT_TRUE(host.desktop.shown_menu.has_value());
  EXPECT_EQ(host.desktop.shown_menu->children.at(1).text, "Open");
  // Changes go to the item by its own id, not through the menu, and must still show up in the menu
  // on the window.
  host.ok("plugin:menu|set_text", Json{{"rid", open[0]}, {"kind", "MenuItem"}, {"text", "Open…"}});
  host.ok("plugin:menu|set_enabled", Json{{"rid", shelf[0]}, {"kind", "Check"}, {"enabled", false}});
  EXPECT_EQ(host.desktop.shown_menu->children.at(1).text, "Open…");  // the bar is drawn again
  EXPECT_FALSE(host.desktop.shown_menu->children.at(0).enabled);
  EXPECT_EQ(host.ok("plugin:menu|text", Json{{"rid", open[0]}, {"kind", "MenuItem"}}), "Open…");

  host.desktop.choose("open");
  // The menu and the item both have a handler, yet one choice sends a single message. It carries
  // the item id "open", not the text, which has changed by now.
  ASSERT_EQ(host.channel_messages.size(), 1u);
  EXPECT_EQ(host.channel_messages[0], (Json{{"index", 0}, {"message", "open"}}));

  const Json second = host.ok("plugin:menu|create_default", Json::object());
  EXPECT_EQ(host.ok("plugin:menu|set_as_window_menu", Json{{"rid", second[0]}}), Json::array({menu[0], "Menu"}));
  // Removing answers with the pair that was taken out. One item is left after this, so position 5
  // is past the end and gives null instead of an error.
  EXPECT_EQ(host.ok("plugin:menu|remove_at", Json{{"rid", menu[0]}, {"kind", "Menu"}, {"position", 0}}),
            Json::array({shelf[0], "Check"}));
  EXPECT_EQ(host.ok("plugin:menu|remove_at", Json{{"rid", menu[0]}, {"kind", "Menu"}, {"position", 5}}), Json(nullptr));
  EXPECT_EQ(host.ok("plugin:menu|popup", Json{{"rid", menu[0]}, {"kind", "Menu"}, {"at", Json{{"x", 3}, {"y", 4}}}}),
            Json(nullptr));
}

}  // namespace
