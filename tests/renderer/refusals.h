// Checking a parser's refusals from a table: each must throw OptionError whose message names the
// option, quotes the value (or the item of a list that is wrong) and says what was wrong.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/options/option_error.h"

namespace spumora_test {

struct Refusal {
  std::string text;
  std::string expected_words;
  std::string quoted = {};  // the part of the text the message quotes, when not all of it
};

template <class Parse>
void ExpectRefusals(const std::vector<Refusal>& refusals, const std::string& option, Parse parse) {
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE("'" + refusal.text + "'");
    try {
      parse(refusal.text);
      ADD_FAILURE() << "accepted";
    } catch (const render_options::OptionError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(option), std::string::npos) << message;
      const std::string& quoted = refusal.quoted.empty() ? refusal.text : refusal.quoted;
      EXPECT_NE(message.find("'" + quoted + "'"), std::string::npos) << message;
      EXPECT_NE(message.find(refusal.expected_words), std::string::npos) << message;
    }
  }
}

}  // namespace spumora_test
