#include "main_program/cad_exchange/link_params.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "link_double.h"
#include "platform/items.h"
#include "tests/support/big_file.h"

namespace lmx {
namespace {

using linktest::WorkFolder;

TEST(LinkParams, RequestsAreWrittenAsTheLinkProgramsExpectThem) {
    WorkFolder wf;
    struct Case {
        std::function<bool()> write;
        std::string bytes;
    };
    const std::string d = wf.dir();
    const Case cases[] = {
        {[&] { return write_link_request(d, kReqElemPoint); }, "GET_ELEM_POINT\r\n"},
        {[&] { return write_link_request(d, kReqElem); }, "GET_ELEM\r\n"},
        {[&] { return write_link_request(d, kReqElemSi); }, "GET_ELEM_SI\r\n"},
        {[&] { return write_link_request(d, kReqPoint); }, "GET_POINT\r\n"},
        {[&] { return write_link_request(d, kReqDist); }, "GET_DIST\r\n"},
        // The layer name unchanged, as CP932 ("図" is 0x90 0x7D).
        {[&] { return write_dxfin_request(d, "図面 1"); }, "DXFIN\r\n\x90\x7D\x96\xCA 1\r\n"},
        {[&] { return write_utl_request(d, 30, 30); }, "UTL\r\n 30\r\n 30\r\n"},
        {[&] { return write_utl_request(d, 45.5, -0.25); }, "UTL\r\n 45.5\r\n-.25\r\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.write());
        EXPECT_EQ(wf.bytes("LMX_PARA.DAT"), c.bytes);
        // Written whole under its own name: no temporary file stays behind.
        EXPECT_EQ(wf.names(), std::vector<std::string>{"LMX_PARA.DAT"});
    }

    // The drawing utility reads the angles back as numbers.
    ASSERT_TRUE(write_utl_request(d, 30, 30));
    auto r = items::ItemReader::open(link_para_file(d));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->next_item(), "UTL");
    EXPECT_EQ(r->next_number(), 30.0);
    EXPECT_EQ(r->next_number(), 30.0);
}

TEST(LinkParams, LayerNameArrivesAsAnInputItem) {
    WorkFolder wf;
    const std::pair<std::string, std::string> cases[] = {
        {"A,B", "A"}, {" 外形 ", "外形"}, {"\"Q\"", "Q"}, {"0", "0"}};
    for (const auto& [layer, arrives] : cases) {
        ASSERT_TRUE(write_dxfin_request(wf.dir(), layer));
        auto r = items::ItemReader::open(link_para_file(wf.dir()));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->next_item(), "DXFIN");
        EXPECT_EQ(r->next_item(), arrives) << layer;
    }
    // A name CP932 cannot hold is refused and the old request stays.
    std::string error;
    EXPECT_FALSE(write_dxfin_request(wf.dir(), "層😀", &error));
    EXPECT_EQ(wf.bytes("LMX_PARA.DAT"), "DXFIN\r\n0\r\n");
}

// An answer is taken only whole: every line ended, and every line its
// request needs there, a point or a distance with its value line. Its items
// are read all the same, for the message of a link program that ended with
// half an answer written. The line an "ERROR" -1 or -11 may leave out is
// waited for until its writer has ended.
TEST(LinkParams, AnswersAsThePollReadsThem) {
    WorkFolder wf;
    struct Case {
        const char* what;
        std::string bytes;  // "" = no file
        LinkAnswer want;
        bool whole;
        std::string_view word = {};  // the request; none known
        bool writer_ended = false;
        bool garbled = false;
    };
    const std::string nul(1, '\0');
    const Case cases[] = {
        {"complete alone", "COMPLETE\r\n", {"COMPLETE", "", ""}, true},
        {"complete alone to a pick", "COMPLETE\r\n", {"COMPLETE", "", ""}, true, kReqElem},
        {"quoted point", "COMPLETE\r\nPOINT\r\n\"12.5,3,0\"\r\n", {"COMPLETE", "POINT", "12.5,3,0"}, true, kReqPoint},
        {"AutoCAD texts", "COMPLETE\r\nPOINT\r\n\"10.0000,-20.0000,0.0000\"\r\n",
         {"COMPLETE", "POINT", "10.0000,-20.0000,0.0000"}, true, kReqElemPoint},
        {"distance", "COMPLETE\r\nDISTANCE\r\n 50\r\n", {"COMPLETE", "DISTANCE", "50"}, true, kReqDist},
        {"line ends of one byte", "COMPLETE\nDISTANCE\n 50\n", {"COMPLETE", "DISTANCE", "50"}, true},
        {"error of a code without a third line", "ERROR\r\n-2\r\n", {"ERROR", "-2", ""}, true, kReqPoint},
        // A reader of three items takes a -1's cause as the value.
        {"error with its cause", "ERROR\r\n-1\r\nCANCELLED\r\n", {"ERROR", "-1", "CANCELLED"}, true},
        {"insertion stopped with its count", "ERROR\r\n-11\r\n2\r\n", {"ERROR", "-11", "2"}, true, kReqDxfin},
        {"request still there", "GET_POINT\r\n", {"GET_POINT", "", ""}, true},
        {"empty file", "", {"", "", ""}, false},
        {"no line end", "COMPLETE", {"COMPLETE", "", ""}, false},
        {"complete alone to a point request", "COMPLETE\r\n", {"COMPLETE", "", ""}, false, kReqElemPoint},
        {"complete alone to a point request, writer ended", "COMPLETE\r\n", {"COMPLETE", "", ""}, false, kReqPoint,
         true},
        {"complete alone to a distance request", "COMPLETE\r\n", {"COMPLETE", "", ""}, false, kReqDist},
        {"point cut in its value", "COMPLETE\r\nPOINT\r\n\"10.5", {"COMPLETE", "POINT", ""}, false},
        {"point cut in its value, unquoted", "COMPLETE\r\nPOINT\r\n10.5", {"COMPLETE", "POINT", "10.5"}, false},
        {"point cut before its value", "COMPLETE\r\nPOINT\r\n", {"COMPLETE", "POINT", ""}, false},
        {"distance cut before its value", "COMPLETE\r\nDISTANCE\r\n", {"COMPLETE", "DISTANCE", ""}, false},
        {"error alone", "ERROR\r\n", {"ERROR", "", ""}, false},
        {"error alone, writer ended", "ERROR\r\n", {"ERROR", "", ""}, false, kReqElem, true},
        {"error cut in its cause", "ERROR\r\n-1\r\nCANCEL", {"ERROR", "-1", "CANCEL"}, false},
        {"-1 without a cause yet", "ERROR\r\n-1\r\n", {"ERROR", "-1", ""}, false, kReqElem},
        {"-1 without a cause, writer ended", "ERROR\r\n-1\r\n", {"ERROR", "-1", ""}, true, kReqElem, true},
        {"-11 without a count yet", "ERROR\r\n-11\r\n", {"ERROR", "-11", ""}, false, kReqDxfin},
        {"-11 without a count, writer ended", "ERROR\r\n-11\r\n", {"ERROR", "-11", ""}, true, kReqDxfin, true},
        // A time-out and an insertion not moved are told with their cause too.
        {"-3 without a cause yet", "ERROR\r\n-3\r\n", {"ERROR", "-3", ""}, false, kReqPoint},
        {"-3 without a cause, writer ended", "ERROR\r\n-3\r\n", {"ERROR", "-3", ""}, true, kReqPoint, true},
        {"-3 with its cause", "ERROR\r\n-3\r\nNOT_ANSWERING\r\n", {"ERROR", "-3", "NOT_ANSWERING"}, true, kReqPoint},
        {"-14 without a cause yet", "ERROR\r\n-14\r\n", {"ERROR", "-14", ""}, false, kReqDxfin},
        {"-14 without a cause, writer ended", "ERROR\r\n-14\r\n", {"ERROR", "-14", ""}, true, kReqDxfin, true},
        {"-14 with its cause", "ERROR\r\n-14\r\nNOT_ANSWERING\r\n", {"ERROR", "-14", "NOT_ANSWERING"}, true,
         kReqDxfin},
        // Garbled: told by what can be read of it, never taken.
        {"not CP932", "COMPLETE\r\n\x82", {"COMPLETE", "〓", ""}, false, {}, false, true},
        {"not CP932, writer ended", "COMPLETE\r\n\x82\r\n", {"COMPLETE", "〓", ""}, false, kReqElem, true, true},
        {"a NUL", "COMPLETE\r\nPOINT\r\n\"1," + nul + "2,0\"\r\n", {"COMPLETE", "POINT", "1," + nul + "2,0"}, false,
         kReqPoint, true, true},
    };
    EXPECT_EQ(read_link_answer(wf.dir()).status, "") << "no file";
    for (const Case& c : cases) {
        wf.put("LMX_PARA.DAT", c.bytes);
        const LinkAnswer a = read_link_answer(wf.dir());
        EXPECT_EQ(a.status, c.want.status) << c.what;
        EXPECT_EQ(a.kind, c.want.kind) << c.what;
        EXPECT_EQ(a.value, c.want.value) << c.what;
        EXPECT_EQ(answer_whole(a, c.word, c.writer_ended), c.whole) << c.what;
        EXPECT_FALSE(a.too_long) << c.what;
        EXPECT_EQ(a.garbled, c.garbled) << c.what;
    }
}

// The poll reads the file ten times a second: one far larger than a request
// or an answer is refused unread, by both sides; the poll reads its head.
TEST(LinkParams, AHugeParameterFileIsRefusedUnread) {
    WorkFolder wf;
    ASSERT_TRUE(test_support::make_sparse_file(std::filesystem::path(wf.dir()) / "LMX_PARA.DAT",
                                               test_support::kHugeFileSize, "COMPLETE\r\nDXFIN\r\n"));
    LinkAnswer a;
    std::optional<LinkRequest> q;
    const auto read = test_support::bytes_read_by([&] {
        a = read_link_answer(wf.dir());
        q = read_link_request(wf.dir());
    });
    EXPECT_TRUE(test_support::read_little(read)) << read.value_or(0);
    // The answer is told by its first items, never taken.
    EXPECT_EQ(a.status, "COMPLETE");
    EXPECT_EQ(a.kind, "DXFIN");
    EXPECT_TRUE(a.too_long);
    EXPECT_FALSE(answer_whole(a, kReqElem, true));
    EXPECT_FALSE(q.has_value());
}

TEST(LinkParams, FileNameMatchedWithoutRegardToCase) {
    WorkFolder wf;
    wf.put("lmx_para.dat", "ERROR\r\n-1\r\n");
    EXPECT_EQ(read_link_answer(wf.dir()).status, "ERROR");
    // A request replaces that file instead of making a second one.
    ASSERT_TRUE(write_link_request(wf.dir(), kReqPoint));
    EXPECT_EQ(wf.names(), std::vector<std::string>{"lmx_para.dat"});
    EXPECT_EQ(read_link_answer(wf.dir()).status, "GET_POINT");
}

// A reader polling while the file is rewritten sees a whole request or a
// whole answer, never a part of one.
TEST(LinkParams, PollNeverSeesHalfAnAnswer) {
    WorkFolder wf;
    const std::string d = wf.dir();
    ASSERT_TRUE(write_link_request(d, kReqElemPoint));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 400; ++i) {
            linktest::answer_point(d, "1234.5,-678.25,0");
            ASSERT_TRUE(write_link_request(d, kReqElemPoint));
        }
        done = true;
    });
    int answers = 0, torn = 0;
    std::string first;
    while (!done) {
        const LinkAnswer a = read_link_answer(d);
        const bool whole = a.status == "COMPLETE" ? a.kind == "POINT" && a.value == "1234.5,-678.25,0"
                                                  : a.status == "GET_ELEM_POINT";
        answers += a.status == "COMPLETE";
        if (!whole && torn++ == 0) first = a.status + "|" + a.kind + "|" + a.value;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << answers << " answers seen; the first: " << first;
}

TEST(LinkParams, SplitXyz) {
    struct Case {
        const char* text;
        double x, y, z;
    };
    const Case cases[] = {
        {"12.5,3,0", 12.5, 3, 0},
        {"10.0000,-20.0000,0.0000", 10, -20, 0},
        {" 1 , 2 ,3", 1, 2, 3},
        {"1,2", 1, 2, 0},
        {"7", 7, 0, 0},
        {"", 0, 0, 0},
        {"1,2,3,4", 1, 2, 3},
        {"4abc,x,5e1", 4, 0, 50},
    };
    for (const Case& c : cases) {
        double x = -1, y = -1, z = -1;
        EXPECT_TRUE(split_xyz(c.text, x, y, z)) << c.text;
        EXPECT_EQ(x, c.x) << c.text;
        EXPECT_EQ(y, c.y) << c.text;
        EXPECT_EQ(z, c.z) << c.text;
    }
    // A number that does not fit stops there; the parts before it are set.
    double x = -1, y = -1, z = -1;
    EXPECT_FALSE(split_xyz("8,1e999,9", x, y, z));
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(z, -1);
}

}  // namespace
}  // namespace lmx
