// Every error text the launcher's calls can answer reaches a person as a
// sentence, with the text itself behind "Details": the code tables are
// walked, so a code added without a sentence fails here.
#include "tests/ui/pages/PageFixture.h"

#include <gmock/gmock.h>
#include <json/json.h>

#include "common/src/reflection/Reflection.h"
#include "common/src/utils/tables/ErrorCodes.h"
#include "launcher/core/controller/AccountErrorCodes.h"
#include "launcher/core/controller/ErrorTexts.h"
#include "launcher/core/controller/LauncherType.h"
#include "launcher/core/model/LaunchError.h"

namespace page_test {
namespace {

std::vector<std::string> everyCode() {
    std::vector<std::string> codes;
    for (const char* code : controller::account_errors::kAll) {
        codes.emplace_back(code);
    }
    for (std::string_view code : error_codes::all) {
        codes.emplace_back(code);
    }
    for (std::int32_t value = 0;; ++value) {
        const std::string name(reflection::enumToString(static_cast<model::LaunchErrors>(value)));
        if (name == "INVALID") {
            break;
        }
        codes.push_back(name);
        // As a product installation reports it: the kind, then its parts.
        model::LaunchError error(static_cast<model::LaunchErrors>(value));
        error.addDetails("Permission denied").setUrl("http://127.0.0.1/x");
        codes.push_back(error.toString());
    }
    for (const std::string& text : controller::error_texts::everyErrorText()) {
        codes.push_back(text);
    }
    return codes;
}

TEST_F(PageTest, EveryErrorTextOfTheLaunchersCallsHasASentence) {
    startLauncher(controller::launcherTypeUnified);
    ASSERT_TRUE(waitForValue("document.body.dataset.ready || ''", "launcher"));
    Json::Value list(Json::arrayValue);
    const std::vector<std::string> codes = everyCode();
    ASSERT_GT(codes.size(), 100u);
    for (const std::string& code : codes) {
        list.append(code);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    // A sentence: known, not the code itself, starting with a capital and
    // ending with a full stop.
    const std::string without =
        evaluate("(function(){return " + Json::writeString(writer, list) +
                 ".filter(function(code){var e=Vantor.explain(code);"
                 "return !(e.known && e.sentence !== code && /^[A-Z].*[.]$/.test(e.sentence) &&"
                 " e.detail === code);}).join(' | ');})()");
    EXPECT_EQ(without, "") << "texts without a sentence";

    // Text the launcher does not know is shown as it is, not hidden.
    EXPECT_EQ(evaluate("Vantor.translate('The disk is full')"), "The disk is full");
    // A launch error record: its kind in words, its parts on request.
    EXPECT_EQ(evaluate("Vantor.explainLaunchError({error: 'CANT_CREATE_DIRECTORY', details: "
                       "'Permission denied', file: {path: '/games/x'}}).sentence"),
              "A folder could not be created.");
    EXPECT_EQ(evaluate("Vantor.explainLaunchError({error: 'CANT_CREATE_DIRECTORY', details: "
                       "'Permission denied', file: {path: '/games/x'}}).detail"),
              "CANT_CREATE_DIRECTORY\nFile: /games/x\nDetails: Permission denied");
}

}  // namespace
}  // namespace page_test
