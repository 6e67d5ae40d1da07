// Building a new drawing, table by table, in the order the rest of the system expects ids and
// dictionary numbers to come out.
#include "cad/core/new_document.h"
#include "cad/core/change_journal.h"

namespace cad::core {

namespace {

// Fills a fresh document with the entries a drawing starts with: a linetype, text and dimension
// styles, blocks, views, layer "0", dictionaries, variables, materials, a multiline style and the
// model layout. The symbol tables are assigned directly, while the members from the dictionaries
// on are reached through edit_member. The modified flag is cleared last, after everything has been
// filled.
constexpr double kHalfPi = 1.5707963267948966;

VPort active_vport() {
    VPort vport;
    vport.name = "*ACTIVE";
    return vport;
}

Material material(const char* name, const char* description) {
    Material m;
    m.name = name;
    m.description = description;
    return m;
}

}  // namespace

Document new_document() {
    Document doc;

    doc.linetypes = SymbolTable<Linetype>({"Continuous"});
    Linetype continuous;
    continuous.name = "Continuous";
    continuous.description = "Solid line";
    doc.linetypes.insert_or_replace(continuous);

    doc.text_styles = SymbolTable<TextStyle>({"Standard"});
    TextStyle standard;
    standard.name = "Standard";
    standard.font = "txt";
    standard.font_file = "txt.shx";
    standard.height = 2.5;
    doc.text_styles.insert_or_replace(standard);

    doc.dim_styles = SymbolTable<DimStyle>({"Standard", "ISO-25"});
    doc.dim_styles.insert_or_replace(standard_dim_style());
    doc.dim_styles.insert_or_replace(iso25_dim_style());

    doc.block_definitions = new_block_table();
    doc.views = SymbolTable<NamedView>({"*ACTIVE"});
    doc.vports = SymbolTable<VPort>({"*ACTIVE"});
    doc.vports.insert_or_replace(active_vport());
    doc.layers = new_layer_table();

    // The entity store starts empty as a default-built document has it.
    auto& dictionaries = edit_member<&Document::dictionaries>(doc);
    dictionaries = DictionaryStore{};
    // Runs on a store that was just reset, so nothing precedes the standard dictionaries.
    create_standard_dictionaries(dictionaries);

    edit_member<&Document::sys_vars>(doc) = default_sys_vars();

    auto& materials = edit_member<&Document::materials>(doc);
    materials.clear();
    add_material(materials, material("ByLayer", "Use layer material"));
    add_material(materials, material("Global", "Default global material"));

    auto& mline_styles = edit_member<&Document::mline_styles>(doc);
    mline_styles.clear();
    MLineStyle mline = standard_mline_style();
    // The style from standard_mline_style does not set its angles, so both ends get 90 degrees
    // here, before the table takes its copy.
    mline.start_angle = kHalfPi;
    mline.end_angle = kHalfPi;
    add_mline_style(mline_styles, mline);
    // Must match the name of the style added above.
    edit_member<&Document::current_mline_style>(doc) = "Standard";
    edit_member<&Document::current_mleader_style>(doc) = "Standard";

    edit_member<&Document::ucs>(doc) = new_ucs_table();
    edit_member<&Document::annotation_scales>(doc) = AnnotationScales{};
    // Holds only the model layout, so the first layout added gets id 1 and tab 1.
    edit_member<&Document::layouts>(doc) = new_layout_list();
    doc.modified = false;  // filling the tables is not a change of the drawing
    return doc;
}

}  // namespace cad::core
