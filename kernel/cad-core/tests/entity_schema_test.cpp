// The entity schemas as a whole: one per kind with the kind's DXF name, and each internally
// consistent, so that a code cannot be claimed by two members or a plain kind lack the record
// its readers start from.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cad/core/entity_schema.h"

using namespace cad::core;

TEST(EntitySchema, EveryKindHasOneWithItsDxfName) {
    std::size_t kinds = 0;
    for_each_entity_kind([&](auto tag) {
        using R = typename decltype(tag)::type;
        const EntityKindInfo& info = kind_info(tag.kind);
        ++kinds;
        SCOPED_TRACE(info.name);
        ASSERT_NE(info.dxf_name, nullptr);
        EXPECT_FALSE(std::string(info.dxf_name).empty());
        const EntitySchema<R>& schema = entity_schema<R>();
        // A kind without a hook is made from its schema alone.
        if (!schema.hooked) {
            EXPECT_NE(schema.prototype, nullptr);
            EXPECT_FALSE(schema.fields.empty());
        }
    });
    EXPECT_EQ(kinds, kEntityKindCount);
}

TEST(EntitySchema, NoCodeBelongsToTwoFields) {
    for_each_entity_kind([&](auto tag) {
        using R = typename decltype(tag)::type;
        SCOPED_TRACE(kind_info(tag.kind).name);
        EXPECT_LE(entity_schema<R>().fields.size(), kMaxEntitySchemaFields);
        // Fields of different forms (TEXT and MTEXT, the kinds of dimension) may share a code;
        // a field of every form shares it with none.
        using Form = bool (*)(const R&);
        std::map<std::pair<std::int32_t, Form>, int> owners;
        std::map<std::int32_t, std::vector<Form>> forms;
        int row = 0;
        for (const EntityField<R>& f : entity_schema<R>().fields) {
            ++row;
            if (f.as == FieldAs::Marker) {
                EXPECT_EQ(f.code, 100);
                EXPECT_FALSE(std::string(f.text).empty());
                continue;
            }
            // A hook's structure may repeat the codes of plain fields (a vertex's 10).
            if (f.as == FieldAs::Hook) {
                EXPECT_TRUE(std::holds_alternative<std::monostate>(f.member));
                continue;
            }
            const bool point = f.as == FieldAs::Point || f.as == FieldAs::PointList;
            const bool member = !std::holds_alternative<std::monostate>(f.member);
            EXPECT_EQ(f.as == FieldAs::Custom, !member) << "code " << f.code;
            EXPECT_TRUE(f.as != FieldAs::Custom || f.get || f.set) << "code " << f.code;
            // A value only files hold (a version, a constant) fills nothing and reads nothing.
            if (f.as == FieldAs::Custom && !f.set && !f.listed) continue;
            const std::vector<std::int32_t> codes =
                point ? std::vector<std::int32_t>{f.code, f.code + 10, f.code + 20}
                      : std::vector<std::int32_t>{f.code};
            for (std::int32_t c : codes) {
                auto [it, fresh] = owners.emplace(std::pair{c, f.applies}, row);
                EXPECT_TRUE(fresh) << "code " << c << " in rows " << it->second << " and " << row;
                std::vector<Form>& sharing = forms[c];
                const bool every_form = f.applies == nullptr;
                for (Form other : sharing) {
                    EXPECT_FALSE(every_form || other == nullptr)
                        << "code " << c << " of every form and of one, in row " << row;
                }
                sharing.push_back(f.applies);
            }
        }
    });
}

TEST(EntitySchema, CustomValuesTakeTheTypeOfTheirCodeRange) {
    struct Case {
        std::int32_t code;
        GroupValueType type;
    };
    const Case cases[] = {
        {0, GroupValueType::Text},      {2, GroupValueType::Text},
        {10, GroupValueType::Real},     {39, GroupValueType::Real},
        {40, GroupValueType::Real},     {59, GroupValueType::Real},
        {60, GroupValueType::Integer},  {66, GroupValueType::Integer},
        {99, GroupValueType::Integer},  {100, GroupValueType::Text},
        {210, GroupValueType::Real},    {280, GroupValueType::Integer},
        {330, GroupValueType::Text},    {370, GroupValueType::Integer},
        {420, GroupValueType::Integer}, {430, GroupValueType::Text},
        {440, GroupValueType::Integer}, {1000, GroupValueType::Text},
        {1040, GroupValueType::Real},   {1071, GroupValueType::Integer},
    };
    for (const Case& c : cases) EXPECT_EQ(group_value_type(c.code), c.type) << c.code;
}

// A kind with several file forms takes its form from the record name it is made under and is
// written under that name again; no name is claimed by two kinds.
TEST(EntitySchema, RecordNamesChooseTheFormTheyAreWrittenUnder) {
    const std::vector<std::string> names = {"SOLID",       "3DFACE",      "LWPOLYLINE",
                                            "POLYLINE",    "PDFUNDERLAY", "DWFUNDERLAY",
                                            "DGNUNDERLAY", "LINE",        "HATCH"};
    std::map<std::string, int> takers;
    for_each_entity_kind([&](auto tag) {
        using R = typename decltype(tag)::type;
        const EntitySchema<R>& schema = entity_schema<R>();
        SCOPED_TRACE(kind_info(tag.kind).name);
        if (!schema.take_name) return;
        EXPECT_NE(schema.dxf_name, nullptr);
        ASSERT_NE(schema.prototype, nullptr);
        for (const std::string& name : names) {
            R record = schema.prototype();
            if (!schema.take_name(record, name)) continue;
            ++takers[name];
            EXPECT_EQ(schema_dxf_name(record), name);
        }
    });
    for (const auto& [name, count] : takers) EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(takers.size(), 7u) << "every form's name is taken";
}
