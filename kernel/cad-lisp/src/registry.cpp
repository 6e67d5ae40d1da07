// The registration list: every builtin of the interpreter in its fixed order. A later row with
// the same name replaces an earlier one; rows without an operation are not entered.
#include "builtin_defs.h"
#include "cad/lisp/builtins.h"

namespace cad::lisp {

namespace b = builtins;

void register_lisp_builtins(BuiltinTable& table) {
    struct Row {
        const char* name;
        BuiltinFn fn;
    };
    static constexpr Row rows[] = {
        {"+", b::add},
        {"-", b::subtract},
        {"*", b::multiply},
        {"/", b::divide},
        {"=", b::equal},
        {"<", b::less},
        {">", b::greater},
        {"<=", b::less_equal},
        {">=", b::greater_equal},
        {"/=", b::not_equal},
        {"1+", b::one_plus},
        {"1-", b::one_minus},
        {"ABS", b::abs},
        {"MIN", b::min},
        {"MAX", b::max},
        {"FIX", b::fix},
        {"FLOAT", b::to_float},
        {"CAR", b::car},
        {"CDR", b::cdr},
        {"CONS", b::cons},
        {"LIST", b::list},
        {"LENGTH", b::length},
        {"REVERSE", b::reverse},
        {"APPEND", b::append},
        {"ASSOC", b::assoc},
        {"MEMBER", b::member},
        {"NTH", b::nth},
        {"ATOM", b::atom},
        {"NULL", b::null},
        {"NOT", b::null},
        {"EQ", b::eq},
        {"EQUAL", b::equal},
        {"NUMBERP", b::numberp},
        {"STRINGP", b::stringp},
        {"LISTP", b::listp},
        {"STRLEN", b::strlen},
        {"SUBSTR", b::substr},
        {"STRCAT", b::strcat},
        {"ATOI", b::atoi},
        {"ITOA", b::itoa},
        {"RTOS", b::rtos},
        {"ATOF", b::atof},
        {"TYPE", b::type},
        {"PRINT", b::print},
        {"PRINC", b::princ},
        {"PRIN1", b::princ},
        {"TERPRI", b::terpri},
        {"SIN", b::sin},
        {"COS", b::cos},
        {"ATAN", b::atan},
        {"SQRT", b::sqrt},
        {"EXPT", b::expt},
        {"LOG", b::log},
        {"REM", b::rem},
        {"LAST", b::last},
        {"CADR", b::cadr},
        {"CADDR", b::caddr},
        {"NTH", b::nth},
        {"REVERSE", b::reverse},
        {"CAAR", b::caar},
        {"CDAR", b::cdar},
        {"CDDR", b::cddr},
        {"CADAR", b::cadar},
        {"STRCASE", b::strcase},
        {"STRFIND", b::strfind},
        {"EVAL", b::eval},
        {"READ", b::read},
        {"LISTP", b::listp},
        {"SYMBOLP", b::symbolp},
        {"INTEGERP", b::integerp},
        {"REALP", b::realp},
        {"MINUSP", b::minusp},
        {"ZEROP", b::zerop},
        {"BOOLE", b::boole},
        {"GENSYM", b::gensym},
        {"VL-LIST*", b::vl_list_star},
        {"VL-POSITION", b::vl_position},
        {"VL-STRING-SEARCH", b::vl_string_search},
        {"VL-STRING-SUBST", b::vl_string_subst},
        {"VL-STRING-TRANSLATE", b::vl_string_translate},
        {"ANGTOS", b::angtos},
        {"DISTOF", b::distof},
        {"TRANS", b::trans},
        // The CAD bindings follow here in their order: COMMAND ENTMAKE ENTGET ENTMOD SSGET
        // SSLENGTH GETVAR SETVAR ENTSEL SUBST ENTLAST ENTNEXT SSADD SSDEL SSMEMB DISTANCE ANGLE
        // ENTDEL SSNAME PROMPT GETPOINT GETREAL GETINT GETSTRING GETDIST GETANGLE GETKWORD
        // INITGET.
    };
    for (const Row& row : rows) table.register_builtin(row.name, row.fn);
}

}  // namespace cad::lisp
