// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/transfer.h"
#include "support/fakeui.h"
#include "support/linkfixture.h"

#include "core/errors.h"

using namespace kt90;
using Outcome = TConfigTransfer::UploadOutcome;

namespace {

TktFRAMParams defaultBlock()
{
    TktFRAMParams b;
    FillDefaults(b);
    return b;
}

// Answers one command kind with a reply of the test's choosing.
std::function<std::optional<Frame>(const Frame&)> replyTo(std::uint8_t command, Frame reply)
{
    // The lambda keeps its own copies of the command and the reply. Returning nothing leaves the
    // frame to the controller's own answer, so in the refused-step cases the steps before the
    // refused one are still acknowledged.
    return [command, reply](const Frame& f) -> std::optional<Frame> {
        // A 13-byte frame carries its command in byte 11, as the header command does. Any other
        // frame, such as a data packet starting with 0xF5 or a block read, is judged by its first
        // byte.
        const std::uint8_t kind = f.size() == 13 ? f[11] : f[0];
        if (kind == command)
            return reply;
        return std::nullopt;
    };
}

} // namespace

// Shared by every transfer test: a fake operator interface that records questions, boxes and busy
// calls, a fake editor, and the TConfigTransfer under test.
class TransferBase : public LinkFixture {
protected:
    FakeUi ui;
    FakeEditor editor;
    std::unique_ptr<TConfigTransfer> transfer;

    void SetUp() override
    {
        LinkFixture::SetUp();
        // Made after the base SetUp, which provides the link. That link is not open yet, so each
        // test picks its transport itself.
        transfer = std::make_unique<TConfigTransfer>(*link, ui);
    }
    bool linkOpen() const { return link->IsOpen(); }

    // The download's error text, or "" when it succeeded.
    std::string downloadError()
    {
        // Passing true makes a failed download throw. Only Error is caught here, so any other
        // exception still fails the test.
        try {
            link->ROTn_GetVars(true);
        } catch (const Error& e) {
            return e.what();
        }
        return {};
    }
};

class Transfer : public TransferBase, public ::testing::WithParamInterface<Via> {};

// One case of a table on one transport, with a controller of its own.
template <class Case>
class TransferCase : public TransferBase,
                     public ::testing::WithParamInterface<std::tuple<Via, Case>> {
protected:
    Via via() const { return std::get<0>(this->GetParam()); }
    const Case& param() const { return std::get<1>(this->GetParam()); }
};

// "pty_headerRefused": the transport and the case's name.
struct CaseName {
    // Serves as the name generator of each table suite, so every case name has to be unique within
    // its table and usable in a gtest name.
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<std::tuple<Via, Case>>& info) const
    {
        return std::string(viaName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    }
};

// Every parameterised suite combines its cases with both transports, so a table of three cases
// yields six tests.
const auto kBothTransports = ::testing::Values(Via::Pty, Via::Tcp);

TEST_P(Transfer, DownloadIsOneExchangeOf498Bytes)
{
    // 45 degrees on axis 0 must arrive as 480 pulses (45 / 0.09375 = 480). That is the one field
    // where the downloaded block differs from the defaults.
    ctl.setAngle(0, 45.0);
    open(GetParam());
    EXPECT_EQ(downloadError(), "");
    // The whole block comes back from a single block-read command for chunk 0.
    EXPECT_EQ(received(), (std::vector<Frame>{blockReadCommand(0)}));
    TktFRAMParams expected = defaultBlock();
    expected.setPulses(0, 480);
    EXPECT_EQ(current, expected);
    // A good download keeps the link open, unlike every failure case below.
    EXPECT_TRUE(linkOpen());
    link->CalcAnglesAndShow();
    // The readout is rebuilt from the downloaded pulses: A1 shows the 45.0 set on the simulator
    // and E2 stays at zero.
    EXPECT_EQ(link->angleLine.Text(), "A1:  45.0  E2:   0.0");
}

// An outputs reply ends the exchange well but brings no block: taken as a
// download, it gave kt90ctl an all-zero file and exit status 0.
TEST_P(Transfer, AnOutputsReplyIsNoDownload)
{
    // Reply has the full 498-byte block-reply size and 0x11 in every byte after the first; its
    // first byte is not the block-read kind 0x4F.
    Frame reply(498, 0x11);
    reply[0] = 0x3F;
    ctl.settings().replaceReply = replyTo(0x4F, reply);
    open(GetParam());
    // A filled current block shows any write made from the bad reply.
    current.bytes.fill(0x77);
    const TktFRAMParams before = current;
    EXPECT_EQ(downloadError(), "No/invalid data received");
    EXPECT_EQ(current, before);
    // The outputs value is still taken from this reply even though the download fails.
    EXPECT_EQ(link->fOuts(), 0x11);
    // A reply that brings no block counts as a failed exchange and closes the link.
    EXPECT_FALSE(linkOpen());
}

struct DownloadFailure {
    const char* name;
    enum { Silent, OtherKind, OutsideTheBlock } fault;
    const char* tcpText; // on the serial link every failure is a send error
};

using DownloadFailures = TransferCase<DownloadFailure>;

TEST_P(DownloadFailures, CloseTheLinkAndLeaveTheConfiguration)
{
    // A full-size reply whose first byte is not 0x4F: the answer in the OtherKind case.
    Frame invalid(498, 0x00);
    invalid[0] = 0x57;
    // Kind and size match a block reply and the rest is 0x22, so only the chunk number in byte 1
    // makes this reply wrong.
    Frame beyond(498, 0x22);
    beyond[0] = 0x4F;
    beyond[1] = 1; // data for chunk 1 lies outside the block
    const DownloadFailure& c = param();
    // A short timeout keeps the silent case brief; the other cases are answered.
    settings.timeout = 150;
    if (c.fault == DownloadFailure::Silent)
        faults.silent = true;
    else
        ctl.settings().replaceReply =
            replyTo(0x4F, c.fault == DownloadFailure::OtherKind ? invalid : beyond);
    open(via());
    // With 0x55 in every byte, the check at the end shows that no part of a failed reply was
    // copied in.
    current.bytes.fill(0x55);
    // Over the pseudo-terminal every fault gives the same send error; over TCP each case expects
    // its own text.
    EXPECT_EQ(downloadError(), via() == Via::Pty
                                   ? "Command send error. Check settings and connections."
                                   : c.tcpText);
    EXPECT_FALSE(linkOpen());
    EXPECT_TRUE(
        std::all_of(current.bytes.begin(), current.bytes.end(), [](auto b) { return b == 0x55; }));
}

INSTANTIATE_TEST_SUITE_P(
    Config, DownloadFailures,
    ::testing::Combine(
        kBothTransports,
        ::testing::Values(DownloadFailure{"silentController", DownloadFailure::Silent,
                                          "Read timed out."},
                          DownloadFailure{"replyOfAnotherKind", DownloadFailure::OtherKind,
                                          "No/invalid data received"},
                          DownloadFailure{"chunkOutsideTheBlock", DownloadFailure::OutsideTheBlock,
                                          "No/invalid data received"})),
    CaseName());

TEST_P(Transfer, DownloadOverAClosedLink)
{
    // Without open() the transport comes from the settings alone, and the link stays closed.
    settings.serial = GetParam() == Via::Pty;
    EXPECT_EQ(downloadError(), "Command send error. Check settings and connections.");
    // With false, the same failure is not thrown to the caller.
    EXPECT_NO_THROW(link->ROTn_GetVars(false));
}

TEST_P(Transfer, UploadSendsHeaderPacketAndStore)
{
    open(GetParam());
    TktFRAMParams b = defaultBlock();
    // One changed field, so the simulator's copy shows the block was stored and not only received.
    b.setU8(offs::pair_rotors, 1);
    // 496 bytes fit in one data packet, so exactly three frames go out: header, packet and store.
    EXPECT_EQ(transfer->ROTn_PutData(b.bytes.data(), 1, 496), Outcome::Stored);
    const auto got = received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], blockWriteHeader(1, 496));
    // The 496 data bytes plus three more make the 499-byte packet.
    EXPECT_EQ(got[1].size(), 499u);
    EXPECT_EQ(got[1], blockDataPacket(b.bytes.data(), 496));
    EXPECT_EQ(got[2], blockStoreCommand());
    EXPECT_EQ(ui.boxes, QStringList{"info: Upload successful."});
    // busy back at 0 with a peak of 1 means BeginBusy and EndBusy were paired once, with no
    // nesting.
    EXPECT_EQ(ui.busy, 0);
    EXPECT_EQ(ui.busyPeak, 1);
    EXPECT_EQ(server->locked([](auto& c) { return c.block().u8(offs::pair_rotors); }), 1);
}

// Describes one upload step: the command byte that gets a negative acknowledgement, the outcome,
// how many frames reach the controller before the upload stops, and the boxes shown.
struct RefusedStep {
    const char* name;
    std::uint8_t refused;
    Outcome outcome;
    std::size_t framesSent;
    QStringList boxes;
};

using RefusedUploadSteps = TransferCase<RefusedStep>;

TEST_P(RefusedUploadSteps, StopWithTheirBox)
{
    const RefusedStep& c = param();
    const TktFRAMParams b = defaultBlock();
    ctl.settings().replaceReply =
        replyTo(c.refused, acknowledgement(static_cast<Command>(c.refused), false));
    open(via());
    EXPECT_EQ(transfer->ROTn_PutData(b.bytes.data(), 1, 496), c.outcome);
    // Nothing goes out after the refused step: the header alone, then header and data, then all
    // three.
    EXPECT_EQ(received().size(), c.framesSent);
    EXPECT_EQ(ui.boxes, c.boxes);
    EXPECT_EQ(ui.busy, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Config, RefusedUploadSteps,
    ::testing::Combine(
        kBothTransports,
        ::testing::Values(RefusedStep{"header",
                                      0xF4,
                                      Outcome::HeaderFailed,
                                      1,
                                      {"error: Initialization of upload data failed."}},
                          RefusedStep{
                              "data", 0xF5, Outcome::DataFailed, 2, {"error: Upload data failed."}},
                          // A store that failed is not also reported as a success.
                          RefusedStep{"store",
                                      0xF6,
                                      Outcome::StoreFailed,
                                      3,
                                      {"error: Save uploaded data to device failed."}})),
    CaseName());

// A reply that ends the wait but is not the step's own acknowledgement (a
// position reply that came late for a poll, another step's acknowledgement)
// does not take the step.
struct OtherReply {
    const char* name;
    std::uint8_t step;
    // Sent in place of the step's acknowledgement: a position reply or another step's positive
    // acknowledgement.
    Frame reply;
    Outcome outcome;
    QStringList boxes;
};

using AStepAnsweredByAnotherReply = TransferCase<OtherReply>;

TEST_P(AStepAnsweredByAnotherReply, IsNotTaken)
{
    const OtherReply& c = param();
    const TktFRAMParams b = defaultBlock();
    ctl.settings().replaceReply = replyTo(c.step, c.reply);
    open(via());
    // The outcome names the step given the wrong reply, just as a refusal of that step would.
    EXPECT_EQ(transfer->ROTn_PutData(b.bytes.data(), 1, 496), c.outcome);
    EXPECT_EQ(ui.boxes, c.boxes);
}

INSTANTIATE_TEST_SUITE_P(
    Config, AStepAnsweredByAnotherReply,
    ::testing::Combine(
        kBothTransports,
        ::testing::Values(OtherReply{"headerByAPosition",
                                     0xF4,
                                     positionReply(12.3, 10, 4.5, 10),
                                     Outcome::HeaderFailed,
                                     {"error: Initialization of upload data failed."}},
                          OtherReply{"headerByTheStoresAck",
                                     0xF4,
                                     acknowledgement(Command::BlockStore, true),
                                     Outcome::HeaderFailed,
                                     {"error: Initialization of upload data failed."}},
                          OtherReply{"dataByTheHeadersAck",
                                     0xF5,
                                     acknowledgement(Command::BlockWriteHeader, true),
                                     Outcome::DataFailed,
                                     {"error: Upload data failed."}},
                          OtherReply{"storeByAPosition",
                                     0xF6,
                                     positionReply(0, 10, 0, 10),
                                     Outcome::StoreFailed,
                                     {"error: Save uploaded data to device failed."}},
                          OtherReply{"storeByTheDatasAck",
                                     0xF6,
                                     acknowledgement(Command::BlockData, true),
                                     Outcome::StoreFailed,
                                     {"error: Save uploaded data to device failed."}})),
    CaseName());

TEST_P(Transfer, UploadArgumentsOutOfRangeSendNothing)
{
    open(GetParam());
    // Zero-filled and large enough for the biggest size tried, so only the arguments can cause a
    // rejection.
    const std::uint8_t data[2049] = {};
    // Rejected in turn: no data, chunk index 0, chunk index 1000, size 0 and size 2049.
    EXPECT_EQ(transfer->ROTn_PutData(nullptr, 1, 496), Outcome::NotSent);
    EXPECT_EQ(transfer->ROTn_PutData(data, 0, 496), Outcome::NotSent);
    EXPECT_EQ(transfer->ROTn_PutData(data, 1000, 496), Outcome::NotSent);
    EXPECT_EQ(transfer->ROTn_PutData(data, 1, 0), Outcome::NotSent);
    EXPECT_EQ(transfer->ROTn_PutData(data, 1, 2049), Outcome::NotSent);
    // Bad arguments show no box and never enter the busy state.
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(ui.busy, 0);
    // Letting the simulator run first shows that no late frame was queued either.
    server->advance(10);
    EXPECT_TRUE(received().empty());
}

// Each packet carries its own part of the data: bytes that differ from one
// place to the next show a packet that repeats another's.
TEST_P(Transfer, LongUploadGoesIn512BytePacketsEachWithItsOwnBytes)
{
    // Header and data packets get positive acknowledgements; every other frame keeps the
    // controller's own answer.
    ctl.settings().replaceReply = [](const Frame& f) -> std::optional<Frame> {
        if (f.size() == 13 && f[11] == 0xF4)
            return acknowledgement(Command::BlockWriteHeader, true);
        if (!f.empty() && f[0] == 0xF5)
            return acknowledgement(Command::BlockData, true);
        return std::nullopt;
    };
    open(GetParam());
    // (i * 7 alone repeats every 256 bytes, and so every packet.)
    std::vector<std::uint8_t> data(1100);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>((i * 7 + i / 256) % 256);
    // Chunk index 7 and 1100 bytes, which split as 512 + 512 + 76.
    transfer->ROTn_PutData(data.data(), 7, 1100);
    const auto got = received();
    // Only the header and the three packets are checked, not what follows them.
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0], blockWriteHeader(7, 1100));
    EXPECT_EQ(got[1], blockDataPacket(data.data(), 512));
    EXPECT_EQ(got[2], blockDataPacket(data.data() + 512, 512));
    EXPECT_EQ(got[3], blockDataPacket(data.data() + 1024, 76));
}

TEST_P(Transfer, OperatorUploadAnsweredNoSendsNothingAndKeepsTheConfiguration)
{
    open(GetParam());
    ui.answer = false;
    editor.setKT90Options(defaultBlock());
    current.bytes.fill(0x31);
    const TktFRAMParams before = current;
    transfer->UploadToDevice(editor);
    // After No, the confirmation is the only thing that happens.
    EXPECT_EQ(ui.questions, QStringList{"Upload options to device. Are you sure?"});
    EXPECT_EQ(current, before);
    EXPECT_EQ(editor.applied, 0);
    // The refresh is not left disabled and the poll timer still runs.
    EXPECT_FALSE(link->DisableRefresh());
    EXPECT_TRUE(link->tmrRefresh.isActive());
    server->advance(10);
    EXPECT_TRUE(received().empty());
}

// A block opened from a file may hold what the controller cannot be given:
// the operator is told which fields and asked again; No sends nothing.
TEST_P(Transfer, OperatorUploadOfABlockThatIsNoConfigurationAsksFirst)
{
    open(GetParam());
    TktFRAMParams bad = defaultBlock();
    // Kind of motor index 1 set to 7, outside its range 0..1; the question calls it Motor2Kind.
    bad.setU8(TktFRAMParams::motorField(1, offs::motorRec::kind), 7);
    for (const bool yes : {false, true}) {
        editor.setKT90Options(bad);
        ui.questions.clear();
        // The first answer passes the general confirmation; the second answers the list of bad
        // fields, No in the first pass and Yes in the second.
        ui.answers = {true, yes};
        transfer->UploadToDevice(editor);
        ASSERT_EQ(ui.questions.size(), 2);
        EXPECT_TRUE(ui.questions[1].contains("Motor2Kind: 7 is none of its values (0..1)"))
            << ui.questions[1].toStdString();
        EXPECT_TRUE(ui.questions[1].endsWith("Upload them all the same?"));
        server->advance(10);
        // Frames reach the controller only after a Yes to the second question.
        EXPECT_EQ(received().empty(), !yes);
    }
    // The out-of-range kind was stored exactly as given.
    EXPECT_EQ(server->locked([](sim::SimController& c) { return c.block().kind(1); }), 7);
}

struct UploadCopy {
    const char* name;
    // Empty means every step is acknowledged; otherwise it holds the command byte that gets a
    // negative acknowledgement.
    std::optional<std::uint8_t> refused;
    bool copied;
};

using OperatorUpload = TransferCase<UploadCopy>;

TEST_P(OperatorUpload, CopiesTheEditorBlockOnlyOnceTheDataWasTaken)
{
    const UploadCopy& c = param();
    if (c.refused)
        ctl.settings().replaceReply =
            replyTo(*c.refused, acknowledgement(static_cast<Command>(*c.refused), false));
    open(via());
    TktFRAMParams edited = defaultBlock();
    edited.setU8(offs::az_show_math, 1);
    editor.setKT90Options(edited);
    // current can equal edited only if the upload copied the editor's block.
    current.bytes.fill(0x31);
    transfer->UploadToDevice(editor);
    EXPECT_EQ(editor.applied, 1);
    // According to the table, the copy is made once the data packet was acknowledged, even when
    // the store is then refused.
    EXPECT_EQ(current == edited, c.copied);
    EXPECT_FALSE(link->DisableRefresh());
    EXPECT_EQ(ui.busy, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Config, OperatorUpload,
    ::testing::Combine(kBothTransports,
                       ::testing::Values(UploadCopy{"stored", {}, true},
                                         UploadCopy{"storeRefused", 0xF6, true},
                                         UploadCopy{"dataRefused", 0xF5, false},
                                         UploadCopy{"headerRefused", 0xF4, false})),
    CaseName());

TEST_P(Transfer, OperatorDownloadHandsTheBlockToTheEditor)
{
    // 30 degrees on axis 1, shown as E2 in the readout.
    ctl.setAngle(1, 30.0);
    open(GetParam());
    transfer->DownloadFromDevice(editor);
    EXPECT_EQ(ui.questions, QStringList{"Download options from device. Are you sure?"});
    TktFRAMParams expected = defaultBlock();
    expected.setPulses(1, 320); // 30 / 0.09375
    EXPECT_EQ(editor.KT90Options(), expected);
    // The downloaded block also becomes the link's current configuration.
    EXPECT_EQ(current, expected);
    EXPECT_EQ(link->angleLine.Text(), "A1:   0.0  E2:  30.0");
    EXPECT_TRUE(link->tmrRefresh.isActive());
    EXPECT_EQ(ui.busy, 0);
}

// A download that fails shows nothing and leaves the editor's block, the
// current configuration and the readout as they were; the editor used to
// show an all-zero block that a later Save or Upload would store.
TEST_P(Transfer, AFailedOperatorDownloadChangesNothing)
{
    // The first pass has no link at all. The second opens one to a silent controller with a short
    // timeout.
    for (const bool withLink : {false, true}) {
        SCOPED_TRACE(withLink ? "a silent controller" : "no link");
        // The settings choose the transport in both passes, since the first pass never calls
        // open().
        settings.serial = GetParam() == Via::Pty;
        if (withLink) {
            faults.silent = true;
            settings.timeout = 150;
            open(GetParam());
        }
        // Each pass starts from a known current block, editor block, assign count and readout, so
        // any change made by the failed download shows.
        current.bytes.fill(0x42);
        const TktFRAMParams before = current;
        editor.setKT90Options(defaultBlock());
        editor.assigned = 0;
        link->angleLine.setText("A1:  12.0  E2:  34.0");
        transfer->DownloadFromDevice(editor);
        EXPECT_TRUE(ui.boxes.isEmpty());
        EXPECT_EQ(editor.assigned, 0);
        EXPECT_EQ(editor.KT90Options(), defaultBlock());
        EXPECT_EQ(current, before);
        EXPECT_EQ(link->angleLine.Text(), "A1:  12.0  E2:  34.0");
        EXPECT_FALSE(link->DisableRefresh());
    }
}

// The plain Transfer tests are named by transport alone.
INSTANTIATE_TEST_SUITE_P(Config, Transfer, kBothTransports,
                         [](const auto& info) { return viaName(info.param); });

TEST_F(LinkFixture, AnErrorInsideAnUploadStillResumesThePoll)
{
    // A silent controller makes the upload's first step time out over TCP. The exception leaves
    // UploadToDevice instead of becoming a box.
    faults.silent = true;
    settings.timeout = 100;
    open(Via::Tcp);
    FakeUi ui;
    FakeEditor editor;
    TConfigTransfer transfer(*link, ui);
    current.bytes.fill(0x31);
    const TktFRAMParams before = current;
    EXPECT_THROW(transfer.UploadToDevice(editor), ETcpReadTimeout);
    // Even after the exception, the refresh is not disabled, the poll timer runs, busy is back to
    // 0 and the current block is untouched.
    EXPECT_FALSE(link->DisableRefresh());
    EXPECT_TRUE(link->tmrRefresh.isActive());
    EXPECT_EQ(current, before);
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(ui.busy, 0);
}

TEST_F(LinkFixture, PauseWaitsForTheRunningPollToEnd)
{
    // A real clock, so the poll timer fires on its own.
    clock = kt90::sim::Clock::Real;
    open(Via::Tcp);
    settings.pooling = 30;
    link->tmrRefresh.setInterval(30);
    link->tmrRefresh.start();
    // PauseRefresh returns only after the cycle under way has ended, leaving the timer stopped and
    // refresh disabled.
    link->PauseRefresh();
    EXPECT_FALSE(link->tmrRefresh.isActive());
    EXPECT_TRUE(link->DisableRefresh());
    // The cycle that ran during the pause sent the status command only.
    EXPECT_EQ(received(), (std::vector<Frame>{statusCommand()}));
    link->ResumeRefresh();
    EXPECT_TRUE(link->tmrRefresh.isActive());
}
