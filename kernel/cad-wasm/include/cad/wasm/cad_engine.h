// CadEngine: the kernel's single exported engine object. It owns the open drawings (one of them
// active) and one service per concern, each acting on the active drawing; the page calls the
// services' methods through the bindings, and they answer with JSON text, plain text, numbers and
// bytes.
#pragma once

#include "cad/core/document.h"
#include "cad/wasm/aliases_service.h"
#include "cad/wasm/blocks_service.h"
#include "cad/wasm/commands_service.h"
#include "cad/wasm/dimensions_service.h"
#include "cad/wasm/display_service.h"
#include "cad/wasm/document_state.h"
#include "cad/wasm/documents_service.h"
#include "cad/wasm/drawing_service.h"
#include "cad/wasm/exchange_service.h"
#include "cad/wasm/files_service.h"
#include "cad/wasm/history_service.h"
#include "cad/wasm/layers_service.h"
#include "cad/wasm/layouts_service.h"
#include "cad/wasm/lisp_service.h"
#include "cad/wasm/mlstyles_service.h"
#include "cad/wasm/modify_service.h"
#include "cad/wasm/plot_service.h"
#include "cad/wasm/selection_service.h"
#include "cad/wasm/snap_service.h"
#include "cad/wasm/sysvars_service.h"
#include "cad/wasm/view_service.h"
#include "cad/wasm/xrefs_service.h"

namespace cad::wasm {

// Joins the services into one object and resolves which drawing they work on. A service calling
// its own doc() or state() comes back here through its engine reference, and document() and
// state() then ask documents_ for the active state. The lookup is made on each call, so after a
// switch the services reach the new drawing without being told. A service reaches another through
// the accessors, which hand out references to members that live as long as the engine.
class CadEngine {
public:
    // The member initialisers below run before this constructor's body, each handing over *this
    // while the engine is still being built. A service's constructor may therefore keep the
    // reference, but can use only the services declared before it.
    CadEngine();
    // The services hold the engine by reference.
    CadEngine(const CadEngine&) = delete;
    // Declaring the copies deleted also leaves the class without implicit moves, so the engine
    // keeps the address its services refer to.
    CadEngine& operator=(const CadEngine&) = delete;

    // The active document's drawing, for the command engine and the file readers, and all that
    // belongs to it.
    core::Document& document() { return state().doc; }
    const core::Document& document() const { return state().doc; }
    // The reference belongs to the document active at the moment of the call. Held across a switch
    // from document 1 to 2 it still names 1, and once 1 is closed it dangles, so fetch it again
    // after either.
    DocumentState& state() { return documents_.active(); }
    const DocumentState& state() const { return documents_.active(); }

    DocumentsService& documents() { return documents_; }
    const DocumentsService& documents() const { return documents_; }
    HistoryService& history() { return history_; }
    const HistoryService& history() const { return history_; }
    DrawingService& drawing() { return drawing_; }
    const DrawingService& drawing() const { return drawing_; }
    FilesService& files() { return files_; }
    const FilesService& files() const { return files_; }
    ViewService& view() { return view_; }
    const ViewService& view() const { return view_; }
    SelectionService& selection() { return selection_; }
    const SelectionService& selection() const { return selection_; }
    LayersService& layers() { return layers_; }
    const LayersService& layers() const { return layers_; }
    BlocksService& blocks() { return blocks_; }
    const BlocksService& blocks() const { return blocks_; }
    XrefsService& xrefs() { return xrefs_; }
    const XrefsService& xrefs() const { return xrefs_; }
    LayoutsService& layouts() { return layouts_; }
    const LayoutsService& layouts() const { return layouts_; }
    PlotService& plot() { return plot_; }
    const PlotService& plot() const { return plot_; }
    DisplayService& display() { return display_; }
    // Const here does not mean unchanging: release_display_list_blocks() is a const method, yet it
    // empties the kept list.
    const DisplayService& display() const { return display_; }
    SysvarsService& sysvars() { return sysvars_; }
    const SysvarsService& sysvars() const { return sysvars_; }
    SnapService& snap() { return snap_; }
    const SnapService& snap() const { return snap_; }
    // Going through this accessor does not finish a working edit; that happens only when
    // before_method or finish_working_edit is called.
    CommandsService& commands() { return commands_; }
    const CommandsService& commands() const { return commands_; }
    AliasesService& aliases() { return aliases_; }
    const AliasesService& aliases() const { return aliases_; }
    MlstylesService& mlstyles() { return mlstyles_; }
    const MlstylesService& mlstyles() const { return mlstyles_; }
    DimensionsService& dimensions() { return dimensions_; }
    const DimensionsService& dimensions() const { return dimensions_; }
    LispService& lisp() { return lisp_; }
    const LispService& lisp() const { return lisp_; }
    ExchangeService& exchange() { return exchange_; }
    const ExchangeService& exchange() const { return exchange_; }
    ModifyService& modify() { return modify_; }
    const ModifyService& modify() const { return modify_; }

private:
    // The documents come first: every other service acts on the active one.
    DocumentsService documents_{*this};
    // Destruction runs in reverse order, so documents_ goes last and the drawings outlive the
    // services declared after it.
    HistoryService history_{*this};
    DrawingService drawing_{*this};
    // The DXF text buffer is held in this service, not in a DocumentState, so all open documents
    // share one.
    FilesService files_{*this};
    ViewService view_{*this};
    SelectionService selection_{*this};
    LayersService layers_{*this};
    BlocksService blocks_{*this};
    XrefsService xrefs_{*this};
    LayoutsService layouts_{*this};
    PlotService plot_{*this};
    DisplayService display_{*this};
    SysvarsService sysvars_{*this};
    SnapService snap_{*this};
    CommandsService commands_{*this};
    AliasesService aliases_{*this};
    MlstylesService mlstyles_{*this};
    DimensionsService dimensions_{*this};
    LispService lisp_{*this};
    ExchangeService exchange_{*this};
    ModifyService modify_{*this};
};

// Defined here because engine_service.h only forward-declares CadEngine, and these bodies need the
// complete class.
inline core::Document& EngineService::doc() { return engine_.document(); }
// Since engine_ is a reference, it stays non-const even in a const method; the return type is what
// makes the drawing read-only.
inline const core::Document& EngineService::doc() const { return engine_.document(); }
inline DocumentState& EngineService::state() { return engine_.state(); }
inline const DocumentState& EngineService::state() const { return engine_.state(); }

}  // namespace cad::wasm
