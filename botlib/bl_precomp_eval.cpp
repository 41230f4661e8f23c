// Precompiler expressions: collecting the tokens of #if/#elif/#eval and of
// $evalint/$evalfloat, evaluating them in integer or float mode, and the
// evaluation directives. Integer arithmetic wraps in 32 bits.
#include "botlib/bl_precomp.h"

#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Turns the tokens of a constant expression into one number and hands that number back to the
// source as tokens. PC_Evaluate gathers the rest of a line and PC_DollarEvaluate a parenthesized
// group; both filter tokens through CollectToken, then give the list to PC_EvaluateTokens. That
// function checks the syntax while splitting the list into a chain of values and a chain of
// operators, then reduces the chains one operator at a time until no operator is left.
// EvaluateAndPush ties an evaluator to the matching push function for the four directives, and a 0
// from the evaluator stops it before anything is pushed.
enum { MAX_VALUES = 64, MAX_OPERATORS = 64 };

// An operand in the reduction. Both number forms are carried side by side in either mode, and an
// operator writes its result over its left operand, so the value that survives at the end holds
// the answer.
struct value_t {
  int32_t intvalue;
  double floatvalue;
  int parentheses;
  value_t *prev, *next;
};

// An operator waiting to be reduced. Its parentheses depth outranks its priority: in (1+2)*3 the +
// has depth 1 and the * depth 0, so the + goes first although * has the higher priority.
struct operator_t {
  int op;
  int priority;
  int parentheses;
  operator_t *prev, *next;
};

// A larger number binds tighter. Operators of equal priority are reduced from left to right, which
// is why ? and : share a level: the ? must store its condition before its : is reached. The switch
// in PC_EvaluateTokens lets through just the operators listed here, so the 0 is not met there.
int OperatorPriority(int op) {
  switch (op) {
    case P_LOGIC_NOT: case P_BIN_NOT: return 16;
    case P_MUL: case P_DIV: case P_MOD: return 15;
    case P_ADD: case P_SUB: return 14;
    case P_RSHIFT: case P_LSHIFT: return 13;
    case P_LOGIC_GEQ: case P_LOGIC_LEQ: case P_LOGIC_GREATER: case P_LOGIC_LESS: return 12;
    case P_LOGIC_EQ: case P_LOGIC_UNEQ: return 11;
    case P_BIN_AND: return 10;
    case P_BIN_XOR: return 9;
    case P_BIN_OR: return 8;
    case P_LOGIC_AND: return 7;
    case P_LOGIC_OR: return 6;
    case P_QUESTIONMARK: case P_COLON: return 5;
    default: return 0;
  }
}

// Sums, products and negations are done on uint32_t, where overflow is defined, and come back to
// signed here: 2147483647 + 1 becomes 0x80000000 and so -2147483648.
int32_t Wrap(uint32_t v) { return (int32_t)v; }

// Appends to a doubly linked chain. The nodes sit in the caller's arrays, so nothing is allocated;
// first and last are both null for an empty chain.
template <typename T>
void Link(T *item, T **first, T **last) {
  item->prev = *last;
  item->next = nullptr;
  if (*last) (*last)->next = item;
  else *first = item;
  *last = item;
}

// Takes a node out of its chain without freeing it, moving first or last when the node was at an
// end. The array slot is not used again.
template <typename T>
void Unlink(T *item, T **first, T **last) {
  if (item->prev) item->prev->next = item->next;
  else *first = item->next;
  if (item->next) item->next->prev = item->prev;
  else *last = item->prev;
}

// Appends a copy of the token to a list.
void Collect(ScriptToken **first, ScriptToken **last, const ScriptToken *token) {
  // The link code sets no next on the copy, so the copy must arrive with a null next for the list
  // to end there.
  ScriptToken *t = PC_CopyToken(token);
  if (*last) (*last)->next = t;
  else *first = t;
  *last = t;
}

// One collected token; 0 after an error. A define is expanded back into the
// source instead.
int CollectToken(PCSource *source, const ScriptToken *token, int *defined, ScriptToken **first,
                 ScriptToken **last) {
  if (token->type == TOKEN_NAME) {
    // The flag is set by "defined" and cleared by the next name, which is kept as written because
    // its existence is the question, not its value. Punctuation leaves the flag alone, so
    // defined(FOO) and defined FOO both work.
    if (*defined) {
      *defined = 0;
      Collect(first, last, token);
    } else if (!strcmp(token->string, "defined")) {
      *defined = 1;
      Collect(first, last, token);
    } else {
      PCDefine *define = PC_FindDefine(source->definehash, token->string);
      if (!define) {
        SourceError(source, "can't evaluate %s, not defined", token->string);
        return 0;
      }
      // Nothing is collected for the define itself. The caller's next read delivers the expansion,
      // whose own names then pass through here in turn.
      if (!PC_PushDefineExpansion(source, token, define)) return 0;
    }
    return 1;
  }
  if (token->type == TOKEN_NUMBER || token->type == TOKEN_PUNCTUATION) {
    Collect(first, last, token);
    // The token is linked before the limit is tested, so on failure it is already in the list that
    // the caller frees.
    return !PC_TooManyTokens(source, "expression");
  }
  SourceError(source, "can't evaluate %s", token->string);
  return 0;
}

// Negating in unsigned arithmetic keeps the lowest value correct: -2147483648 has no positive
// int32_t, but its magnitude 2147483648 fits in uint32_t and prints as ten digits.
int32_t AbsoluteText(int32_t value, char *text, size_t size, uint32_t *magnitude) {
  *magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
  snprintf(text, size, "%u", *magnitude);
  return value;
}

// Builds a number token by hand and unreads it. The text comes without a sign; a negative result
// is sent as two tokens, as the lexer also reads a minus and a number separately.
void PushNumberToken(PCSource *source, const char *text, int subtype, int32_t intvalue,
                     double floatvalue, int negative) {
  ScriptToken t;
  memset(&t, 0, sizeof(t));
  snprintf(t.string, sizeof(t.string), "%s", text);
  t.type = TOKEN_NUMBER;
  t.subtype = subtype;
  t.intvalue = intvalue;
  t.floatvalue = floatvalue;
  const Script *s = source->scriptstack;
  t.line = s ? s->line : 0;
  // Both pointers are equal, so the token claims no white space in front of it.
  t.whitespace_p = t.endwhitespace_p = s ? s->script_p : nullptr;
  // The number goes back first and the minus second, so that the minus is read first. The same
  // local t is rewritten in between, so the first call must not hold on to its address.
  PC_UnreadSourceToken(source, &t);
  if (negative) {
    // the minus in front of the number
    memcpy(t.string, "-", 2);
    t.type = TOKEN_PUNCTUATION;
    t.subtype = P_SUB;
    t.intvalue = 0;
    t.floatvalue = 0;
    PC_UnreadSourceToken(source, &t);
  }
}

void PushIntResult(PCSource *source, int32_t value) {
  char text[16];
  uint32_t magnitude;
  AbsoluteText(value, text, sizeof(text), &magnitude);
  PushNumberToken(source, text, NUM_DECIMAL | NUM_INTEGER | NUM_LONG, Wrap(magnitude), magnitude,
                  value < 0);
}

// The text is rounded to two decimals while floatvalue keeps the whole float: -2.5 gives a minus
// token, then "2.50" with intvalue 2 and floatvalue 2.5.
void PushFloatResult(PCSource *source, double value) {
  const float magnitude = std::fabs((float)value);
  char text[MAX_TOKEN];
  snprintf(text, sizeof(text), "%1.2f", magnitude);
  int32_t truncated;
  // The test is written as a negation so that NaN, which fails every comparison, also gets INT_MAX
  // instead of an undefined cast.
  if (!(magnitude < 2147483648.0f)) truncated = INT_MAX;
  else truncated = (int32_t)magnitude;
  PushNumberToken(source, text, NUM_DECIMAL | NUM_FLOAT | NUM_LONG, truncated, magnitude,
                  value < 0);
}

}  // namespace

// Returns 1 and fills the outputs, or returns 0 with them left at zero; either output may be null.
// The integer flag decides which operators are allowed and which half of a value the : operator
// selects, while the other operators work on both halves where both have a meaning. The token list
// stays the caller's.
int PC_EvaluateTokens(PCSource *source, ScriptToken *tokens, int32_t *intvalue,
                      double *floatvalue, int integer) {
  value_t valueHeap[MAX_VALUES];
  operator_t operatorHeap[MAX_OPERATORS];
  int numvalues = 0, numoperators = 0;
  value_t *firstvalue = nullptr, *lastvalue = nullptr;
  operator_t *firstoperator = nullptr, *lastoperator = nullptr;
  // lastwasvalue drives the syntax check: a value must not follow a value, and a binary operator
  // must follow one. negativevalue marks a sign that waits for its number.
  int parentheses = 0, error = 0, lastwasvalue = 0, negativevalue = 0;

  if (intvalue) *intvalue = 0;
  if (floatvalue) *floatvalue = 0;

  // The "defined" case moves t forward itself and can run off the list, so the step has to cope
  // with a null t before the condition is tested.
  for (ScriptToken *t = tokens; t && !error; t = t ? t->next : nullptr) {
    switch (t->type) {
      case TOKEN_NAME: {
        if (strcmp(t->string, "defined")) {
          SourceError(source, "undefined name %s in #if/#elif", t->string);
          error = 1;
          break;
        }
        if (lastwasvalue || negativevalue) {
          SourceError(source, "syntax error in #if/#elif");
          error = 1;
          break;
        }
        int brace = 0;
        t = t->next;
        if (t && !strcmp(t->string, "(")) {
          brace = 1;
          t = t->next;
        }
        if (!t || t->type != TOKEN_NAME) {
          SourceError(source, "defined without name in #if/#elif");
          error = 1;
          break;
        }
        if (numvalues >= MAX_VALUES) {
          SourceError(source, "out of value space\n");
          error = 1;
          break;
        }
        value_t *v = &valueHeap[numvalues++];
        // The answer is 1 or 0 in both number forms, so "defined" can be used in float mode too.
        v->intvalue = PC_FindDefine(source->definehash, t->string) ? 1 : 0;
        v->floatvalue = v->intvalue;
        v->parentheses = parentheses;
        Link(v, &firstvalue, &lastvalue);
        if (brace) {
          t = t->next;
          if (!t || strcmp(t->string, ")")) {
            SourceError(source, "defined without ) in #if/#elif");
            error = 1;
            break;
          }
        }
        lastwasvalue = 1;
        break;
      }
      case TOKEN_NUMBER: {
        if (lastwasvalue) {
          SourceError(source, "syntax error in #if/#elif");
          error = 1;
          break;
        }
        if (numvalues >= MAX_VALUES) {
          SourceError(source, "out of value space\n");
          error = 1;
          break;
        }
        value_t *v = &valueHeap[numvalues++];
        // The waiting sign is folded into the number here, so 3 - -2 yields the values 3 and -2
        // with a single operator.
        v->intvalue = negativevalue ? Wrap(0u - (uint32_t)t->intvalue) : t->intvalue;
        v->floatvalue = negativevalue ? -t->floatvalue : t->floatvalue;
        v->parentheses = parentheses;
        Link(v, &firstvalue, &lastvalue);
        lastwasvalue = 1;
        negativevalue = 0;
        break;
      }
      case TOKEN_PUNCTUATION: {
        // A sign must be followed directly by a number. Any punctuation after it ends the
        // evaluation, so -(1) is rejected.
        if (negativevalue) {
          SourceError(source, "misplaced minus sign in #if/#elif");
          error = 1;
          break;
        }
        const int op = t->subtype;
        if (op == P_PARENTHESESOPEN) {
          parentheses++;
          break;
        }
        if (op == P_PARENTHESESCLOSE) {
          // Parentheses are not stored as operators; they just change the depth recorded on what
          // follows. A negative depth means a ) came before its (.
          if (--parentheses < 0) {
            SourceError(source, "too many ) in #if/#elsif");
            error = 1;
          }
          break;
        }
        // These operators have no floatvalue case in the reduction below, so they are turned away
        // here in float mode.
        if (!integer && (op == P_RSHIFT || op == P_LSHIFT || op == P_MOD || op == P_BIN_AND ||
                         op == P_BIN_OR || op == P_BIN_XOR || op == P_BIN_NOT)) {
          SourceError(source, "illigal operator %s on floating point operands\n", t->string);
          error = 1;
          break;
        }
        switch (op) {
          case P_LOGIC_NOT:
          case P_BIN_NOT:
            if (lastwasvalue) {
              SourceError(source, "! or ~ after value in #if/#elif");
              error = 1;
            }
            break;
          case P_INC:
          case P_DEC:
            SourceError(source, "++ or -- used in #if/#elif");
            error = 1;
            break;
          case P_SUB:
            // A minus with no value before it is a sign, as in 2 * -3; after a value it is a
            // subtraction and takes the check for binary operators.
            if (!lastwasvalue) {
              negativevalue = 1;
              break;
            }
            // fall through
          case P_MUL: case P_DIV: case P_MOD: case P_ADD:
          case P_LOGIC_AND: case P_LOGIC_OR: case P_LOGIC_GEQ: case P_LOGIC_LEQ:
          case P_LOGIC_EQ: case P_LOGIC_UNEQ: case P_LOGIC_GREATER: case P_LOGIC_LESS:
          case P_RSHIFT: case P_LSHIFT: case P_BIN_AND: case P_BIN_OR: case P_BIN_XOR:
          case P_COLON: case P_QUESTIONMARK:
            if (!lastwasvalue) {
              SourceError(source, "operator %s after operator in #if/#elif", t->string);
              error = 1;
            }
            break;
          default:
            SourceError(source, "invalid operator %s in #if/#elif", t->string);
            error = 1;
            break;
        }
        // A sign adds no operator to the chain, and lastwasvalue stays 0 so that a number is still
        // expected.
        if (error || negativevalue) break;
        if (numoperators >= MAX_OPERATORS) {
          SourceError(source, "out of operator space\n");
          error = 1;
          break;
        }
        operator_t *o = &operatorHeap[numoperators++];
        o->op = op;
        o->priority = OperatorPriority(op);
        o->parentheses = parentheses;
        Link(o, &firstoperator, &lastoperator);
        lastwasvalue = 0;
        break;
      }
      default:
        SourceError(source, "unknown %s in #if/#elif", t->string);
        error = 1;
        break;
    }
  }
  if (!error) {
    // This also catches an empty list and a lone minus, since neither leaves a value as the last
    // thing seen. After this block a run without error has at least one value.
    if (!lastwasvalue) {
      SourceError(source, "trailing operator in #if/#elif");
      error = 1;
    } else if (parentheses) {
      SourceError(source, "too many ( in #if/#elif");
      error = 1;
    }
  }

  // Holds the condition between the reduction of a ? and that of its :, because the condition's
  // value leaves the chain in the meantime.
  int gotquestmarkvalue = 0;
  int32_t questmarkintvalue = 0;
  double questmarkfloatvalue = 0;
  // Each pass reduces one operator and then starts again from the front, since the result may have
  // changed which operator comes next.
  while (!error && firstoperator) {
    value_t *v = firstvalue;
    operator_t *o = firstoperator;
    // Walks to the first operator that does not have to wait for its right neighbour, keeping v on
    // its left operand. For 2+3*4 the + yields to the *, v moves to 3, and 3*4 leaves 2+12. The
    // last operator in the chain has no neighbour and is taken as it is.
    for (; o->next; o = o->next) {
      if (o->parentheses > o->next->parentheses) break;
      // The >= makes equal priorities go left to right: 8-3-2 reduces 8-3 first and ends at 3.
      if (o->parentheses == o->next->parentheses && o->priority >= o->next->priority) break;
      // A binary operator stands between two values, so passing it moves on by one value. A unary
      // operator takes the value already at v and so does not move it.
      if (o->op != P_LOGIC_NOT && o->op != P_BIN_NOT) v = v->next;
      if (!v) break;
    }
    const bool unary = o->op == P_LOGIC_NOT || o->op == P_BIN_NOT;
    if (!v || (!unary && !v->next)) {
      SourceError(source, "mising values in #if/#elif");
      error = 1;
      break;
    }
    value_t *v1 = v, *v2 = v->next;
    // Unsigned copies for the arithmetic that may wrap. A unary operator can sit on the last
    // value, where there is no v2, hence the 0.
    const uint32_t a = (uint32_t)v1->intvalue, b = v2 ? (uint32_t)v2->intvalue : 0;
    switch (o->op) {
      case P_LOGIC_NOT:
        v1->intvalue = !v1->intvalue;
        v1->floatvalue = !v1->floatvalue;
        break;
      case P_BIN_NOT: v1->intvalue = Wrap(~a); break;
      case P_MUL:
        v1->intvalue = Wrap(a * b);
        v1->floatvalue *= v2->floatvalue;
        break;
      case P_DIV:
        if (!v2->intvalue || v2->floatvalue == 0) {
          SourceError(source, "divide by zero in #if/#elif\n");
          error = 1;
          break;
        }
        // Dividing the lowest int32_t by -1 overflows, so that divisor is handled as a wrapping
        // negation: -2147483648 / -1 stays -2147483648.
        v1->intvalue = v2->intvalue == -1 ? Wrap(0u - a) : v1->intvalue / v2->intvalue;
        v1->floatvalue /= v2->floatvalue;
        break;
      case P_MOD:
        if (!v2->intvalue) {
          SourceError(source, "divide by zero in #if/#elif\n");
          error = 1;
          break;
        }
        // The remainder by -1 is 0 for any number, and computing it for the lowest int32_t would
        // overflow in the division.
        v1->intvalue = v2->intvalue == -1 ? 0 : v1->intvalue % v2->intvalue;
        break;
      case P_ADD:
        v1->intvalue = Wrap(a + b);
        v1->floatvalue += v2->floatvalue;
        break;
      case P_SUB:
        v1->intvalue = Wrap(a - b);
        v1->floatvalue -= v2->floatvalue;
        break;
      case P_LOGIC_AND:
        v1->intvalue = v1->intvalue && v2->intvalue;
        v1->floatvalue = v1->floatvalue && v2->floatvalue;
        break;
      case P_LOGIC_OR:
        v1->intvalue = v1->intvalue || v2->intvalue;
        v1->floatvalue = v1->floatvalue || v2->floatvalue;
        break;
      case P_LOGIC_GEQ:
        v1->intvalue = v1->intvalue >= v2->intvalue;
        v1->floatvalue = v1->floatvalue >= v2->floatvalue;
        break;
      case P_LOGIC_LEQ:
        v1->intvalue = v1->intvalue <= v2->intvalue;
        v1->floatvalue = v1->floatvalue <= v2->floatvalue;
        break;
      case P_LOGIC_EQ:
        v1->intvalue = v1->intvalue == v2->intvalue;
        v1->floatvalue = v1->floatvalue == v2->floatvalue;
        break;
      case P_LOGIC_UNEQ:
        v1->intvalue = v1->intvalue != v2->intvalue;
        v1->floatvalue = v1->floatvalue != v2->floatvalue;
        break;
      case P_LOGIC_GREATER:
        v1->intvalue = v1->intvalue > v2->intvalue;
        v1->floatvalue = v1->floatvalue > v2->floatvalue;
        break;
      case P_LOGIC_LESS:
        v1->intvalue = v1->intvalue < v2->intvalue;
        v1->floatvalue = v1->floatvalue < v2->floatvalue;
        break;
      // The count is masked to 0..31, as larger shifts are undefined. The right shift works on the
      // signed value, so -8 >> 1 is -4.
      case P_RSHIFT: v1->intvalue = v1->intvalue >> (b & 31); break;
      // Shifting the unsigned copy lets bits fall off the top; 1 << 33 is masked to 1 << 1 and
      // gives 2.
      case P_LSHIFT: v1->intvalue = Wrap(a << (b & 31)); break;
      case P_BIN_AND: v1->intvalue = Wrap(a & b); break;
      case P_BIN_OR: v1->intvalue = Wrap(a | b); break;
      case P_BIN_XOR: v1->intvalue = Wrap(a ^ b); break;
      case P_QUESTIONMARK:
        // There is room for one waiting condition, so a second ? before the : of the first, as in
        // 1 ? 1 ? 2 : 3 : 4, is an error.
        if (gotquestmarkvalue) {
          SourceError(source, "? after ? in #if/#elif");
          error = 1;
          break;
        }
        questmarkintvalue = v1->intvalue;
        questmarkfloatvalue = v1->floatvalue;
        gotquestmarkvalue = 1;
        break;
      case P_COLON:
        if (!gotquestmarkvalue) {
          SourceError(source, ": without ? in #if/#elif");
          error = 1;
          break;
        }
        // v1 is the branch before the : and v2 the one after it. v1 is kept for a true condition
        // and overwritten with v2 for a false one, in the number form that the mode asks for.
        if (integer) {
          if (!questmarkintvalue) v1->intvalue = v2->intvalue;
        } else if (questmarkfloatvalue == 0) {
          v1->floatvalue = v2->floatvalue;
        }
        gotquestmarkvalue = 0;
        break;
    }
    if (error) break;
    if (!unary) {
      // A ? drops its condition so that the two branches become the operands of the :. In 0 ? 5 :
      // 7 the 0 goes first, then the : copies 7 over 5 and drops the second 7. Other binary
      // operators drop the right operand, as the result is in the left.
      if (o->op == P_QUESTIONMARK) Unlink(v1, &firstvalue, &lastvalue);
      else Unlink(v2, &firstvalue, &lastvalue);
    }
    Unlink(o, &firstoperator, &lastoperator);
  }

  if (error) return 0;
  if (firstvalue) {
    if (intvalue) *intvalue = firstvalue->intvalue;
    if (floatvalue) *floatvalue = firstvalue->floatvalue;
  }
  return 1;
}

// The expression ends where PC_ReadLineToken stops delivering tokens. The outputs are zeroed here
// as well because the early returns come before PC_EvaluateTokens.
int PC_Evaluate(PCSource *source, int32_t *intvalue, double *floatvalue, int integer) {
  if (intvalue) *intvalue = 0;
  if (floatvalue) *floatvalue = 0;
  ScriptToken token;
  if (!PC_ReadLineToken(source, &token)) {
    SourceError(source, "no value after #if/#elif");
    return 0;
  }
  ScriptToken *first = nullptr, *last = nullptr;
  int defined = 0;
  do {
    if (!CollectToken(source, &token, &defined, &first, &last)) {
      PC_FreeTokenList(first);
      return 0;
    }
  } while (PC_ReadLineToken(source, &token));
  int ok = PC_EvaluateTokens(source, first, intvalue, floatvalue, integer);
  PC_FreeTokenList(first);
  return ok;
}

// The counterpart of PC_Evaluate for use inside a line: the expression is bounded by its own
// parentheses, so it is read with PC_ReadSourceToken.
int PC_DollarEvaluate(PCSource *source, int32_t *intvalue, double *floatvalue, int integer) {
  if (intvalue) *intvalue = 0;
  if (floatvalue) *floatvalue = 0;
  ScriptToken token;
  if (!PC_ReadSourceToken(source, &token) || strcmp(token.string, "(")) {
    SourceError(source, "no leading ( after $evalint/$evalfloat");
    return 0;
  }
  if (!PC_ReadSourceToken(source, &token)) {
    SourceError(source, "nothing to evaluate");
    return 0;
  }
  ScriptToken *first = nullptr, *last = nullptr;
  // depth starts at 1 for the ( already consumed. In ((1+2)*3) it goes 1, 2, 1, 0, and the ) that
  // brings it to 0 is not collected. With () the list stays empty and PC_EvaluateTokens fails.
  int defined = 0, depth = 1;
  do {
    if (token.type == TOKEN_PUNCTUATION) {
      if (!strcmp(token.string, "(")) depth++;
      else if (!strcmp(token.string, ")") && --depth <= 0) break;
    }
    if (!CollectToken(source, &token, &defined, &first, &last)) {
      PC_FreeTokenList(first);
      return 0;
    }
  } while (PC_ReadSourceToken(source, &token));
  int ok = PC_EvaluateTokens(source, first, intvalue, floatvalue, integer);
  PC_FreeTokenList(first);
  return ok;
}

// Evaluates the expression that follows and pushes its value back as one
// token, an integer or a float.
static int EvaluateAndPush(PCSource *source, int (*evaluate)(PCSource *, int32_t *, double *, int), int integer) {
  int32_t intvalue;
  double floatvalue;
  // Just the output that matches the mode is passed; the evaluators accept null for the other.
  // Both variables are set whenever they are read, because a failed evaluation returns first.
  if (!evaluate(source, integer ? &intvalue : nullptr, integer ? nullptr : &floatvalue, integer)) return 0;
  if (integer) {
    PushIntResult(source, intvalue);
  } else {
    PushFloatResult(source, floatvalue);
  }
  return 1;
}

// The two directives take the rest of their line as the expression, while the $ forms below need
// it in parentheses.
int PC_Directive_eval(PCSource *source) { return EvaluateAndPush(source, PC_Evaluate, 1); }
int PC_Directive_evalfloat(PCSource *source) { return EvaluateAndPush(source, PC_Evaluate, 0); }
int PC_Dollar_evalint(PCSource *source) { return EvaluateAndPush(source, PC_DollarEvaluate, 1); }
int PC_Dollar_evalfloat(PCSource *source) { return EvaluateAndPush(source, PC_DollarEvaluate, 0); }
