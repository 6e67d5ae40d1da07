// Steps the command tests share: a click fed to a running command, the record a step created,
// and a record put straight into the drawing.
#pragma once

#include <gtest/gtest.h>

#include <numbers>
#include <utility>

#include "cad/cmd/command.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"

inline constexpr double kPi = std::numbers::pi;

inline cad::cmd::CommandResult click(cad::cmd::Command& c, cad::core::Document& doc, double x,
                                     double y) {
    return c.on_input(cad::cmd::CommandInput::point(x, y), doc);
}

// The record of the given kind that the step created; the step must have created one.
template <typename T>
const T& created(const cad::core::Document& doc, const cad::cmd::CommandResult& r) {
    EXPECT_EQ(r.kind, cad::cmd::CommandResult::Kind::Created);
    return cad::core::entity_get<T>(*cad::core::get_entity(doc, r.id));
}

// A prompt as the English interface shows it (empty without a prompt).
inline std::string english(const std::optional<cad::cmd::CommandPrompt>& p) {
    if (!p) return "";
    return p->msg.empty() ? p->message
                          : cad::cmd::message_text(p->msg, cad::cmd::Language::English);
}

inline cad::core::EntityId add(cad::core::Document& doc, cad::core::Entity e) {
    return cad::core::add_entity(doc, std::move(e));
}
