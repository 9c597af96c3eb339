/*
 * Checks how bridge commands turn into bytes and back, against payloads spelled out in
 * hexadecimal. Encoding goes from a command through writeCommand into a BinaryStream; decoding
 * goes through readCommand, which picks a dispatcher by the leading four-byte id and fills the
 * command that dispatcher holds. Fixed byte tables pin the layout itself, while round trips
 * compare whole records. The remaining tests feed short, overlong, duplicated or unknown input and
 * state what is kept, what is dropped and what is logged.
 */
#include "launcher/core/game/bridge/transport/Commands.h"

#include <gtest/gtest.h>

#include "launcher/core/game/bridge/transport/CommandDispatch.h"
#include "tests/common/utils/logging/CapturedLines.h"
#include "tests/launcher/core/game/bridge/transport/Bytes.h"

using namespace VantorServicesTransport;

namespace {

// The result starts with the command's id, because writeCommand writes it ahead of the fields; it
// can go straight into decodeAs.
std::string payloadOf(const ICommand& command) {
    BinaryStream stream;
    writeCommand(command, stream);
    return stream.getAndReleaseData();
}

// Fails the running test and returns null both when the id has no dispatcher and when the decoded
// command is of another type. EXPECT does not stop the test, so callers need an ASSERT on the
// result before they dereference it.
template <typename Command>
std::shared_ptr<Command> decodeAs(const std::string& payload) {
    BinaryStream stream(payload);
    auto dispatcher = readCommand(stream);
    EXPECT_NE(dispatcher, nullptr) << hex(payload);
    if (!dispatcher) {
        return nullptr;
    }
    auto command = std::dynamic_pointer_cast<Command>(dispatcher->getCommand());
    EXPECT_NE(command, nullptr) << hex(payload);
    return command;
}

std::shared_ptr<SendTelemetryCmdEvent> eventNamed(const char* name) {
    return std::make_shared<SendTelemetryCmdEvent>("", name);
}

TEST(Commands, EncodeByteForByte) {
    auto whiteList = std::make_shared<ConfigureTelemetryCmdWhiteList>(false);
    auto ordered = std::make_shared<ConfigureTelemetryCmdWhiteList>(true);
    // "b" goes in before "a" on purpose: the expected bytes list "a" first, so keys are written
    // sorted, while the values under "a" stay in the order added, "y" then "zz".
    ordered->add("b", "x");
    ordered->add("a", "y");
    ordered->add("a", "zz");

    // The constructor takes the text before the name, but the payload holds the name first: 02 6E
    // 6D is "nm" and 03 74 78 74 is "txt", each behind a length byte.
    auto full = std::make_shared<SendTelemetryCmdEvent>("txt", "nm");
    full->firstFlag = true;
    // A negative number shows both sign and byte order: -2 is 0xFFFFFFFE, written as FE FF FF FF.
    full->number = -2;
    full->secondFlag = true;
    full->properties.emplace("f", TelemetryProperty::ofFloat("f", 1.0f));
    // The two bytes of the tag differ so that their order shows: 0x0102 becomes 02 01. It stands
    // between the key and the two-byte value type, here 04 00 for a string.
    full->taggedProperties.emplace(
        "s", TaggedTelemetryProperty(TelemetryProperty::ofString("s", "hi"), 0x0102));

    const struct {
        const char* what;
        std::shared_ptr<ICommand> command;
        const char* payload;
    } table[] = {
        {"verify true", std::make_shared<CommandVerifyClientConnection>(true), "00 00 00 00 01"},
        {"verify false", std::make_shared<CommandVerifyClientConnection>(false), "00 00 00 00 00"},
        {"exiting", std::make_shared<CommandClientExiting>(), "01 00 00 00"},
        {"telemetry without event", std::make_shared<CommandSendTelemetry>(), "02 00 00 00"},
        {"telemetry a", std::make_shared<CommandSendTelemetry>(eventNamed("a")),
         "02 00 00 00 01 61 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"telemetry full", std::make_shared<CommandSendTelemetry>(full),
         "02 00 00 00  02 6E 6D  03 74 78 74  01  FE FF FF FF  01"
         "  01 00 00 00  01 66  01 00  00 00 80 3F"
         "  01 00 00 00  01 73  02 01  04 00  02 68 69"},
        {"configure disabled", std::make_shared<CommandConfigureTelemetry>(whiteList),
         "03 00 00 00 00 00 00 00 00"},
        {"configure keys in order", std::make_shared<CommandConfigureTelemetry>(ordered),
         "03 00 00 00 01 02 00 00 00"
         "  01 61  02 00 00 00  01 79  02 7A 7A"
         "  01 62  01 00 00 00  01 78"},
        {"configure without list", std::make_shared<CommandConfigureTelemetry>(),
         "03 00 00 00 00 00 00 00 00"},
    };
    // Both sides go through hex(), so the spacing used in the table to group fields has no effect
    // and a mismatch prints as readable bytes. A configure command without a list gives the same
    // bytes as one with a disabled, empty list.
    for (const auto& row : table) {
        EXPECT_EQ(hex(payloadOf(*row.command)), hex(bytes(row.payload))) << row.what;
    }
}

TEST(Commands, TelemetryValuesEncodeByType) {
    const struct {
        TelemetryProperty property;
        const char* bytes;
    } table[] = {
        {TelemetryProperty::ofBool("k", true), "00 00 01"},
        {TelemetryProperty::ofFloat("k", -2.5f), "01 00 00 00 20 C0"},
        {TelemetryProperty::ofInt32("k", -1), "02 00 FF FF FF FF"},
        {TelemetryProperty::ofUInt32("k", 0x80000000u), "03 00 00 00 00 80"},
        {TelemetryProperty::ofString("k", "ab"), "04 00 02 61 62"},
        {{"k", static_cast<TelemetryValueType>(9), 7, ""}, "09 00"},
    };
    for (const auto& row : table) {
        BinaryStream stream;
        writeTelemetryValue(row.property, stream);
        EXPECT_EQ(hex(stream.getAndReleaseData()), hex(bytes(row.bytes)));
    }
}

TEST(Commands, DecodeWhatWasEncoded) {
    auto verify = decodeAs<CommandVerifyClientConnection>(bytes("00 00 00 00 01"));
    ASSERT_TRUE(verify);
    EXPECT_TRUE(verify->verified);
    EXPECT_TRUE(decodeAs<CommandClientExiting>(bytes("01 00 00 00")));

    // The event carries one property of each value type, so a reader and a writer that disagree on
    // the width of one of them would shift the fields after it. 4000000000 does not fit a signed
    // 32-bit number, and the tag 0xFFFE needs both of its bytes.
    auto event = std::make_shared<SendTelemetryCmdEvent>("the text", "the name");
    event->firstFlag = true;
    event->number = 123456;
    event->properties.emplace("b", TelemetryProperty::ofBool("b", true));
    event->properties.emplace("f", TelemetryProperty::ofFloat("f", 0.5f));
    event->properties.emplace("i", TelemetryProperty::ofInt32("i", -7));
    event->properties.emplace("u", TelemetryProperty::ofUInt32("u", 4000000000u));
    event->properties.emplace("s", TelemetryProperty::ofString("s", "text"));
    event->taggedProperties.emplace(
        "t", TaggedTelemetryProperty(TelemetryProperty::ofInt32("t", 9), 0xFFFE));
    auto telemetry = decodeAs<CommandSendTelemetry>(payloadOf(CommandSendTelemetry(event)));
    ASSERT_TRUE(telemetry && telemetry->event);
    EXPECT_EQ(*telemetry->event, *event);

    auto list = std::make_shared<ConfigureTelemetryCmdWhiteList>(true);
    list->add("k1", "v1");
    // An empty value under a key that already has one must come back as a second element, not
    // vanish.
    list->add("k1", "");
    list->add("k2", "v2");
    auto configure =
        decodeAs<CommandConfigureTelemetry>(payloadOf(CommandConfigureTelemetry(list)));
    ASSERT_TRUE(configure && configure->whiteList);
    EXPECT_EQ(*configure->whiteList, *list);
}

TEST(Commands, TelemetryEventNamedAReadsBack) {
    // Starts from fixed bytes, not from payloadOf, so a matching mistake in the writer and the
    // reader cannot cancel out. After the name 01 61 come fifteen zero bytes: an empty text (1), a
    // flag (1), the number (4), a flag (1) and two counts of zero (8 together).
    auto telemetry = decodeAs<CommandSendTelemetry>(
        bytes("02 00 00 00 01 61 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    ASSERT_TRUE(telemetry && telemetry->event);
    EXPECT_EQ(*telemetry->event, *eventNamed("a"));
}

TEST(Commands, ShortPayloadsDecodeToZeroValues) {
    // A bare id is also what a telemetry command without an event encodes to. Decoding gives an
    // event with empty fields, not null, so that difference does not survive a round trip.
    auto telemetry = decodeAs<CommandSendTelemetry>(bytes("02 00 00 00"));
    ASSERT_TRUE(telemetry && telemetry->event);
    EXPECT_EQ(*telemetry->event, SendTelemetryCmdEvent("", ""));

    auto verify = decodeAs<CommandVerifyClientConnection>(bytes("00 00 00 00"));
    ASSERT_TRUE(verify);
    EXPECT_FALSE(verify->verified);

    // The payload ends after the enabled flag; the missing key count reads as zero, which leaves
    // an enabled list with no entries.
    auto configure = decodeAs<CommandConfigureTelemetry>(bytes("03 00 00 00 01"));
    ASSERT_TRUE(configure && configure->whiteList);
    EXPECT_EQ(*configure->whiteList, ConfigureTelemetryCmdWhiteList(1));
}

TEST(Commands, BytesAfterTheFieldsAreIgnored) {
    // The flag takes one byte, so FF FF is left over; decoding still succeeds and the flag keeps
    // its value.
    auto verify = decodeAs<CommandVerifyClientConnection>(bytes("00 00 00 00 01 FF FF"));
    ASSERT_TRUE(verify);
    EXPECT_TRUE(verify->verified);
}

TEST(Commands, FirstOfTwoPropertiesWithOneKeyStays) {
    // After the id, eight zero bytes cover the empty name and text, the first flag, the number and
    // the second flag. Both maps then announce two entries for the key "k" (01 6B). In the first
    // map the values are 1 and 2; in the second, tag 5 goes with value 1 and tag 6 with value 2.
    // The later entry must be read in full but must not replace the earlier one.
    const std::string payload = bytes(
        "02 00 00 00 00 00 00 00 00 00 00 00"
        "  02 00 00 00  01 6B 02 00 01 00 00 00  01 6B 02 00 02 00 00 00"
        "  02 00 00 00  01 6B 05 00 02 00 01 00 00 00  01 6B 06 00 02 00 02 00 00 00");
    auto telemetry = decodeAs<CommandSendTelemetry>(payload);
    ASSERT_TRUE(telemetry && telemetry->event);
    ASSERT_EQ(telemetry->event->properties.size(), 1u);
    EXPECT_EQ(telemetry->event->properties.at("k").asInt32(), 1);
    ASSERT_EQ(telemetry->event->taggedProperties.size(), 1u);
    EXPECT_EQ(telemetry->event->taggedProperties.at("k").tag, 5);
    EXPECT_EQ(telemetry->event->taggedProperties.at("k").asInt32(), 1);
}

TEST(Commands, UnknownValueTypeIsSkippedWithoutItsValue) {
    // "x" of type 7 has no value bytes: the next bytes are the next property.
    const std::string payload = bytes(
        "02 00 00 00 00 00 00 00 00 00 00 00"
        "  02 00 00 00  01 78 07 00  01 79 00 00 01"
        "  00 00 00 00");
    auto telemetry = decodeAs<CommandSendTelemetry>(payload);
    ASSERT_TRUE(telemetry && telemetry->event);
    // The announced count is two, but the entry of unknown type is not stored. Finding "y" with
    // its value shows that the reader stayed aligned.
    ASSERT_EQ(telemetry->event->properties.size(), 1u);
    EXPECT_TRUE(telemetry->event->properties.at("y").asBool());
}

TEST(Commands, UnknownIdsYieldNoDispatcherAndAreLogged) {
    for (const char* payload : {"07 00 00 00 01", "04 00 00 00", "FF FF FF FF"}) {
        CapturedLines log;
        BinaryStream stream(bytes(payload));
        EXPECT_EQ(readCommand(stream), nullptr) << payload;
        // The first payload has five bytes and so leaves one unread; the other two are just an id
        // and leave none.
        EXPECT_EQ(stream.remaining(), bytes(payload).size() - 4) << "nothing after the id is read";
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("unknown id"), std::string::npos) << lines[0];
    }
    // The known ids run from 0 to 3, so 4 is the first one without a dispatcher.
    EXPECT_EQ(createDispatcher(4), nullptr);
}

TEST(Commands, CountsBeyondThePayloadStopAtItsEnd) {
    // Each count promises far more elements than the payload holds, up to FF FF FF 7F, which is
    // 2147483647. Reading has to stop when the bytes run out, without looping over or reserving
    // space for the claimed number.
    const struct {
        const char* what;
        const char* payload;
    } table[] = {
        {"properties", "02 00 00 00 00 00 00 00 00 00 00 00 FF FF FF FF"},
        {"tagged properties", "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF FF FF 7F"},
        {"white-list keys", "03 00 00 00 01 FF FF FF FF"},
        {"white-list values", "03 00 00 00 01 01 00 00 00 01 6B FF FF FF FF"},
    };
    for (const auto& row : table) {
        CapturedLines log;
        BinaryStream stream(bytes(row.payload));
        auto dispatcher = readCommand(stream);
        ASSERT_NE(dispatcher, nullptr) << row.what;
        const auto lines = log.lines();
        // One line for the whole payload, not one for each missing element. The dispatcher is
        // still returned, with whatever was decoded before the end.
        ASSERT_EQ(lines.size(), 1u) << row.what;
        EXPECT_NE(lines[0].find("runs past the payload's end"), std::string::npos) << lines[0];
    }
    auto telemetry = decodeAs<CommandSendTelemetry>(bytes(table[0].payload));
    ASSERT_TRUE(telemetry && telemetry->event);
    EXPECT_TRUE(telemetry->event->properties.empty());
    // This payload enables the list and announces one key, "k" (01 6B), whose value count has
    // nothing behind it.
    auto configure = decodeAs<CommandConfigureTelemetry>(bytes(table[3].payload));
    ASSERT_TRUE(configure && configure->whiteList);
    EXPECT_TRUE(configure->whiteList->entries.empty()) << "a key without values is not added";
}

TEST(Commands, CountOfElementsThatAreThereIsNotLogged) {
    // An empty key and an empty value are one byte each, the last bytes.
    CapturedLines log;
    // After the id and the flag come one key (01 00 00 00), its empty name (00), one value (01 00
    // 00 00) and that empty value (00). Two elements fit in two length bytes, so a check that
    // expects more than one byte for each element would wrongly report this payload.
    auto configure =
        decodeAs<CommandConfigureTelemetry>(bytes("03 00 00 00 01 01 00 00 00 00 01 00 00 00 00"));
    ASSERT_TRUE(configure && configure->whiteList);
    ASSERT_EQ(configure->whiteList->entries.at("").size(), 1u);
    EXPECT_TRUE(log.lines().empty());
}

TEST(Commands, AWhiteListHoldsEachKeyOnceHoweverManyValuesItHas) {
    // A 100 KB frame: one 50,000-byte key with 50,000 empty values.
    const std::string key(50000, 'k');
    BinaryStream written;
    // Written field by field in the order the reader expects: id, enabled flag, key count, key,
    // value count, values.
    written.writeInt32(CommandConfigureTelemetry::Id);
    written.writeByte(1);
    written.writeInt32(1);
    written.writeString(key);
    written.writeInt32(50000);
    for (int i = 0; i < 50000; ++i) {
        written.writeString("");
    }
    auto payload = written.getAndReleaseData();
    ASSERT_LT(payload.size(), 100100u);
    auto configure = decodeAs<CommandConfigureTelemetry>(payload);
    ASSERT_TRUE(configure && configure->whiteList);
    ASSERT_EQ(configure->whiteList->entries.size(), 1u);
    const auto& values = configure->whiteList->entries.at(key);
    EXPECT_EQ(values.size(), 50000u);
    std::size_t held = key.size();
    for (const auto& value : values) {
        held += sizeof(value) + value.capacity();
    }
    // An empty string costs its object plus its inline capacity, for example 32 + 15 bytes in
    // 64-bit libstdc++, so 50,000 of them take about 2.35 MB. The limit is about 6.4 MB. Values
    // that each carried a copy of the key would need 50,000 times 50,000 bytes, or 2.5 GB.
    EXPECT_LT(held, 64 * payload.size());
}

TEST(Commands, ReadReplacesTheContent) {
    CommandConfigureTelemetry command(std::make_shared<ConfigureTelemetryCmdWhiteList>(true));
    // Holding the old list keeps it alive through the read, so its address cannot be reused and
    // comparing the two pointers is meaningful.
    auto before = command.whiteList;
    // There is no id here: readCommand takes it off the stream before a command reads its fields.
    // These bytes are a cleared flag and a key count of zero.
    BinaryStream stream(bytes("00 00 00 00 00"));
    command.read(stream);
    ASSERT_TRUE(command.whiteList);
    EXPECT_NE(command.whiteList, before);
    EXPECT_EQ(command.whiteList->enabled, 0);
    EXPECT_TRUE(before->enabled) << "the old record, perhaps shared, is left alone";
}

}  // namespace
