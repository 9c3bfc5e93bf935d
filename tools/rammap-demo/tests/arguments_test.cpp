// rammap-demo's command line, read without its window: the options that
// are followed and what they give, and every argument that is refused with
// the reason (status 2 in the program) instead of opening the viewer.
#include <gtest/gtest.h>

#include <QCommandLineParser>
#include <QStringList>

#include <string>
#include <vector>

#include "DemoArguments.h"

namespace {

using rammapdemo::Arguments;
using rammapdemo::Key;

struct Read {
    bool ok = false;
    Arguments arguments;
    std::string why;
};

// args as the program gets them, its name first.
Read ReadLine(const QStringList& args) {
    QCommandLineParser parser;
    rammapdemo::AddOptions(parser);
    Read read;
    QString why;
    read.ok = rammapdemo::ReadArguments(parser, QStringList{QStringLiteral("rammap-demo")} + args, &read.arguments, &why);
    read.why = why.toStdString();
    return read;
}

TEST(RammapDemoArguments, OptionsThatAreFollowed) {
    struct Case {
        QStringList args;
        std::vector<Key> keys;
        int node;
        const char* grab;
    };
    const std::vector<Case> cases = {
        {{}, {}, -1, ""},
        {{"--keys", "11,12,14,13,21,17", "--node", "1"}, {{1, 1}, {1, 2}, {1, 8}, {1, 4}, {2, 1}, {1, 64}}, 1, ""},
        {{"--keys", "57, 88", "--node", "103", "--grab", "out.png"}, {{16, 64}, {128, 128}}, 103, "out.png"},
        {{"--keys=11", "--node=0"}, {{1, 1}}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Read read = ReadLine(c.args);
        ASSERT_TRUE(read.ok) << read.why;
        EXPECT_EQ(read.arguments.keys, c.keys);
        EXPECT_EQ(read.arguments.node, c.node);
        EXPECT_EQ(read.arguments.grab.toStdString(), c.grab);
        EXPECT_FALSE(read.arguments.help);
    }
    // --help asks for the options' text alone.
    const Read help = ReadLine({"--help", "--keys", "11"});
    ASSERT_TRUE(help.ok) << help.why;
    EXPECT_TRUE(help.arguments.help);
}

TEST(RammapDemoArguments, WrongArgumentsAreRefusedWithTheReason) {
    const std::string codes = "two-digit key codes 11-88 separated by commas";
    struct Case {
        QStringList args;
        std::string why;
    };
    const std::vector<Case> cases = {
        // Codes outside the key matrix.
        {{"--keys", "99"}, "--keys takes " + codes},
        {{"--keys", "11,90"}, "--keys takes " + codes},
        {{"--keys", "1"}, "--keys takes " + codes},
        {{"--keys", "11,x"}, "--keys takes " + codes},
        // An empty code, wherever it stands.
        {{"--keys", "11,,12"}, "--keys \"11,,12\" has an empty key code; it takes " + codes},
        {{"--keys", "11,12,"}, "--keys \"11,12,\" has an empty key code; it takes " + codes},
        {{"--keys", ",11"}, "--keys \",11\" has an empty key code; it takes " + codes},
        {{"--keys", "11, ,12"}, "--keys \"11, ,12\" has an empty key code; it takes " + codes},
        {{"--keys", ""}, "--keys \"\" has an empty key code; it takes " + codes},
        // Nodes outside the tree.
        {{"--node", "999"}, "--node takes a node number 0-103"},
        {{"--node", "-1"}, "--node takes a node number 0-103"},
        {{"--node", "one"}, "--node takes a node number 0-103"},
        // Arguments that are no option.
        {{"extra"}, "\"extra\" is not an option; it takes only --keys, --node and --grab"},
        {{"--keys", "11", "12"}, "\"12\" is not an option; it takes only --keys, --node and --grab"},
        {{"--node", "1", "--", "--keys"}, "\"--keys\" is not an option; it takes only --keys, --node and --grab"},
        // Options it does not take, and one without its value.
        {{"--bogus"}, "Unknown option 'bogus'."},
        {{"-x", "--keys", "11"}, "Unknown option 'x'."},
        {{"--keys"}, "Missing value after '--keys'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Read read = ReadLine(c.args);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.why, c.why);
    }
}

}  // namespace
