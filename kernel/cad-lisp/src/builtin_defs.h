// The builtin operations of the general groups, named for the registration list.
#pragma once

#include "cad/lisp/builtins.h"

namespace cad::lisp::builtins {

// Gives the general builtins their C++ declarations through a macro, so that they share one
// signature; the macro is undefined again at the end and does not leak into including files.
// CAD_LISP_BUILTIN(add), for example, becomes LispResult add(LispContext& ctx, LispArgs& args).
// That matches BuiltinFn, so the address of such a function can go straight into the builtin
// table. The argument vector is passed by non-const reference, which lets a function move values
// out, and an error travels back inside the result.
#define CAD_LISP_BUILTIN(name) LispResult name(LispContext& ctx, LispArgs& args)

// Numbers and comparisons.
CAD_LISP_BUILTIN(add);
CAD_LISP_BUILTIN(subtract);
CAD_LISP_BUILTIN(multiply);
CAD_LISP_BUILTIN(divide);
CAD_LISP_BUILTIN(equal);
CAD_LISP_BUILTIN(less);
CAD_LISP_BUILTIN(greater);
CAD_LISP_BUILTIN(less_equal);
CAD_LISP_BUILTIN(greater_equal);
CAD_LISP_BUILTIN(not_equal);
// The table is given the LISP name as separate text at registration, so the identifier here need
// not match it and can spell out characters C++ does not allow in a name.
CAD_LISP_BUILTIN(one_plus);
CAD_LISP_BUILTIN(one_minus);
// From here on several names match C math functions. Inside this namespace they hide the global
// ones, so a definition that needs the math function must write std::abs or std::sin; a plain
// sin(x) on a double finds only the builtin and does not compile.
CAD_LISP_BUILTIN(abs);
CAD_LISP_BUILTIN(min);
CAD_LISP_BUILTIN(max);
CAD_LISP_BUILTIN(fix);
CAD_LISP_BUILTIN(to_float);
CAD_LISP_BUILTIN(sin);
CAD_LISP_BUILTIN(cos);
CAD_LISP_BUILTIN(atan);
CAD_LISP_BUILTIN(sqrt);
CAD_LISP_BUILTIN(expt);
CAD_LISP_BUILTIN(log);
CAD_LISP_BUILTIN(rem);
CAD_LISP_BUILTIN(minusp);
CAD_LISP_BUILTIN(zerop);
CAD_LISP_BUILTIN(boole);

// Lists.
CAD_LISP_BUILTIN(car);
CAD_LISP_BUILTIN(cdr);
CAD_LISP_BUILTIN(cons);
CAD_LISP_BUILTIN(list);
CAD_LISP_BUILTIN(length);
CAD_LISP_BUILTIN(reverse);
CAD_LISP_BUILTIN(append);
CAD_LISP_BUILTIN(assoc);
CAD_LISP_BUILTIN(member);
CAD_LISP_BUILTIN(nth);
CAD_LISP_BUILTIN(last);
CAD_LISP_BUILTIN(cadr);
CAD_LISP_BUILTIN(caddr);
CAD_LISP_BUILTIN(caar);
CAD_LISP_BUILTIN(cdar);
CAD_LISP_BUILTIN(cddr);
CAD_LISP_BUILTIN(cadar);
CAD_LISP_BUILTIN(vl_list_star);
CAD_LISP_BUILTIN(vl_position);

// Strings and conversions.
CAD_LISP_BUILTIN(strlen);
CAD_LISP_BUILTIN(substr);
CAD_LISP_BUILTIN(strcat);
CAD_LISP_BUILTIN(strcase);
CAD_LISP_BUILTIN(strfind);
CAD_LISP_BUILTIN(vl_string_search);
CAD_LISP_BUILTIN(vl_string_subst);
CAD_LISP_BUILTIN(vl_string_translate);
CAD_LISP_BUILTIN(atoi);
CAD_LISP_BUILTIN(itoa);
CAD_LISP_BUILTIN(rtos);
CAD_LISP_BUILTIN(atof);
CAD_LISP_BUILTIN(angtos);
CAD_LISP_BUILTIN(distof);

// Predicates, output and evaluation.
CAD_LISP_BUILTIN(atom);
CAD_LISP_BUILTIN(null);
CAD_LISP_BUILTIN(numberp);
CAD_LISP_BUILTIN(stringp);
CAD_LISP_BUILTIN(listp);
CAD_LISP_BUILTIN(symbolp);
CAD_LISP_BUILTIN(integerp);
CAD_LISP_BUILTIN(realp);
CAD_LISP_BUILTIN(eq);
CAD_LISP_BUILTIN(type);
CAD_LISP_BUILTIN(print);
CAD_LISP_BUILTIN(princ);
CAD_LISP_BUILTIN(terpri);
// Shares its name with the evaluator's cad::lisp::eval, which takes an expression, a scope and the
// context; the parameter lists keep the two apart.
CAD_LISP_BUILTIN(eval);
CAD_LISP_BUILTIN(read);
CAD_LISP_BUILTIN(gensym);
CAD_LISP_BUILTIN(trans);

// Entities and selection sets.
CAD_LISP_BUILTIN(entmake);
CAD_LISP_BUILTIN(entget);
CAD_LISP_BUILTIN(entmod);
CAD_LISP_BUILTIN(entdel);
CAD_LISP_BUILTIN(entlast);
CAD_LISP_BUILTIN(entnext);
CAD_LISP_BUILTIN(entsel);
CAD_LISP_BUILTIN(subst);
CAD_LISP_BUILTIN(ssget);
CAD_LISP_BUILTIN(sslength);
CAD_LISP_BUILTIN(ssname);
CAD_LISP_BUILTIN(ssadd);
CAD_LISP_BUILTIN(ssdel);
CAD_LISP_BUILTIN(ssmemb);

// Commands, variables, geometry and input.
CAD_LISP_BUILTIN(command);
CAD_LISP_BUILTIN(getvar);
CAD_LISP_BUILTIN(setvar);
CAD_LISP_BUILTIN(distance);
CAD_LISP_BUILTIN(angle);
CAD_LISP_BUILTIN(polar);
CAD_LISP_BUILTIN(inters);
CAD_LISP_BUILTIN(prompt);
CAD_LISP_BUILTIN(getpoint);
CAD_LISP_BUILTIN(getdist);
CAD_LISP_BUILTIN(getangle);
CAD_LISP_BUILTIN(getkword);
CAD_LISP_BUILTIN(getreal);
CAD_LISP_BUILTIN(getint);
CAD_LISP_BUILTIN(getstring);
CAD_LISP_BUILTIN(initget);

#undef CAD_LISP_BUILTIN

}  // namespace cad::lisp::builtins
