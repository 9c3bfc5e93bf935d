// The batch runner's keys over the local link: a window of another process
// that stands for the emulator's main window receives each key as copy-data
// code 8 with the five packet bytes, the start's key from the runner's thread
// and the others from the host's; keys that no window takes are counted and
// the run goes on.
#include <gtest/gtest.h>

#include "RunnerTestSupport.h"
#include "devtools/runner/BatchKeylogRunner.h"
#include "devtools/runner/LinkKeyPacketSink.h"
#include "link/MainWindowLink.h"
#include "platform/AppMessages.h"
#include "platform/link/tests/LinkTestPeer.h"

using namespace runner;
using namespace runner_test;

namespace {

class RunnerLink : public RunnerFixture {
protected:
    locallink::Link::Options LinkOptions() {
        locallink::Link::Options options;
        options.folder = runtime.folder;
        options.answerTimeout = std::chrono::milliseconds(2000);
        options.log = log.Sink();
        return options;
    }

    // Plays script through sink to its end; the step results.
    std::string Play(const QString& script, LinkKeyPacketSink& linkSink) {
        const QString path = Path(QStringLiteral("case.key"));
        WriteBytes(path, platform::EncodeCp932(script));
        RunnerEnvironment environment = Environment();
        environment.keySink = &linkSink;
        BatchKeylogRunner runner(RunnerInputs{Fixture("runner_key_names.txt"), path, QStringLiteral("run"), 0x8123, false},
                                 environment);
        EXPECT_TRUE(runner.Start());
        runner.WaitForStart();
        std::string results = std::to_string(runner.FirstStepResult());
        for (int result = 0, limit = 20; result != RUNSTEP_DONE && --limit > 0;) {
            result = runner.StepRun();
            results += ' ' + std::to_string(result);
        }
        return results;
    }

    linktest::TempRuntime runtime;
    linktest::LogSink log;
};

TEST_F(RunnerLink, KeysReachTheMainWindowAsKeyPackets) {
    linktest::FrameLog frames;
    linktest::Peer window(LinkOptions(), kMainWindowClass, "qn-Tessaron Emulator",
                          [&frames](locallink::Link&, const locallink::Frame& f) {
                              frames.Add(f);
                              return static_cast<int32_t>(f.data.size());
                          });
    LinkKeyPacketSink linkSink(LinkOptions());
    EXPECT_EQ(Play(QStringLiteral("[1] [+] [2] [=] // 1 + 2 EXE"), linkSink), "1 1 1 1 2");

    const std::vector<locallink::Frame> got = frames.Frames();
    ASSERT_EQ(got.size(), 4u);
    const char* const packets[] = {"\x02" "119E", "\x02" "149B", "\x02" "129D", "\x02" "1798"};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, locallink::kKindCopyData);
        EXPECT_EQ(got[i].code, COPYDATA_KEY_PACKET);
        EXPECT_EQ(std::string(got[i].data.begin(), got[i].data.end()), packets[i]) << i;
    }
    EXPECT_EQ(linkSink.Delivered(), 4);
    EXPECT_EQ(linkSink.Undelivered(), 0);
}

TEST_F(RunnerLink, KeysThatNoWindowTakesAreCountedAndTheRunGoesOn) {
    linktest::Peer other(LinkOptions(), "SomeOtherWindow", "not the emulator",
                         [](locallink::Link&, const locallink::Frame&) { return 5; });
    LinkKeyPacketSink linkSink(LinkOptions());
    EXPECT_EQ(Play(QStringLiteral("[1] [2]"), linkSink), "1 1 2");
    EXPECT_EQ(linkSink.Delivered(), 0);
    EXPECT_EQ(linkSink.Undelivered(), 2);
    EXPECT_EQ(linkSink.LastResult().status, locallink::SendStatus::NoTarget);
}

}  // namespace
