// Field rules: the limits a field's value keeps, checked when content is read and on demand.
#include <fmt/format.h>

#include <cmath>

#include "engine/reflect/class_builder.h"

namespace engine {

namespace {

// Whole numbers print as such; others as the float they most likely came from ("0.1", not
// "0.10000000149011612").
std::string number(double v) {
  // The 1e15 limit keeps the cast within int64_t.
  if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 1e15)
    return fmt::format("{}", static_cast<int64_t>(v));
  // The limit lies just below the largest float, about 3.4e38, so the cast cannot overflow. NaN,
  // infinities and larger values print as doubles.
  if (std::isfinite(v) && std::abs(v) < 3e38) return fmt::format("{}", static_cast<float>(v));
  return fmt::format("{}", v);
}

}  // namespace

std::string FieldRule::numberProblem(double v, bool isFloat) const {
  // Narrows the bound the way the value was narrowed. A float 0.1 widens to 0.10000000149, which
  // would exceed a max of 0.1 kept as double; after narrowing both sides are equal and the value
  // passes.
  const auto bound = [isFloat](double b) {
    return isFloat ? static_cast<double>(static_cast<float>(b)) : b;
  };
  // Written so that NaN breaks every bound.
  const bool low = hasMin && !(aboveMin ? v > bound(min) : v >= bound(min));
  const bool high = hasMax && !(v <= bound(max));
  if (!low && !high) return {};
  std::string want;
  if (hasMin && hasMax)
    want = aboveMin ? fmt::format("above {} and at most {}", number(min), number(max))
                    : fmt::format("from {} to {}", number(min), number(max));
  else if (hasMin)
    want = fmt::format("{} {}", aboveMin ? "above" : "at least", number(min));
  else
    want = fmt::format("at most {}", number(max));
  return fmt::format("must be {}, found {}", want, number(v));
}

std::string FieldRule::countProblem(size_t n, bool characters) const {
  const auto entries = [characters](size_t k) {
    if (characters) return fmt::format("{} character{}", k, k == 1 ? "" : "s");
    return fmt::format("{} {}", k, k == 1 ? "entry" : "entries");
  };
  if (n < minCount) return fmt::format("must have at least {}, found {}", entries(minCount), n);
  if (n > maxCount) return fmt::format("must have at most {}, found {}", entries(maxCount), n);
  return {};
}

// readChecked reads the value and applies the rule. A field without it goes straight to its codec,
// and its rule is not looked at.
bool readField(const FieldInfo& f, void* instance, const ContentNode& node, LoadContext& ctx) {
  void* slot = f.address(instance);
  return f.readChecked ? f.readChecked(f, slot, node, ctx) : f.type->read(slot, node, ctx);
}

std::vector<RuleProblem> ruleProblems(const ClassInfo& cls, const void* instance) {
  std::vector<RuleProblem> out;
  detail::addRecordProblems(cls, instance, "", out);
  return out;
}

namespace detail {

// Builds paths piece by piece: "waves" and "[1]" give "waves[1]", and adding "count" gives
// "waves[1].count". An empty side adds no separator.
std::string joinWhere(const std::string& where, const std::string& inner) {
  if (where.empty()) return inner;
  if (inner.empty()) return where;
  return where + (inner.starts_with("[") ? "" : ".") + inner;
}

void addNumberProblem(const FieldRule& r, double v, bool isFloat, const std::string& where,
                      std::vector<RuleProblem>& out) {
  if (std::string why = r.numberProblem(v, isFloat); !why.empty())
    out.push_back({where, std::move(why)});
}

void addCountProblem(const FieldRule& r, size_t n, bool characters, const std::string& where,
                     std::vector<RuleProblem>& out) {
  if (std::string why = r.countProblem(n, characters); !why.empty())
    out.push_back({where, std::move(why)});
}

// where is the path of the record itself, empty at the top level. Fields without a checkValue are
// passed over.
void addRecordProblems(const ClassInfo& cls, const void* record, const std::string& where,
                       std::vector<RuleProblem>& out) {
  for (const FieldInfo& f : cls.fields)
    if (f.checkValue)
      f.checkValue(f, f.address(const_cast<void*>(record)), joinWhere(where, f.name), out);
}

void reportProblems(const std::vector<RuleProblem>& problems, LoadContext& ctx) {
  for (const RuleProblem& p : problems) {
    // An empty path means the value at the current location, so no further name is pushed.
    if (p.where.empty()) {
      ctx.error(p.message);
      continue;
    }
    // Ends with each round, so the path of one problem does not carry over into the next.
    FieldScope scope(ctx, p.where);
    ctx.error(p.message);
  }
}

// Judges the length from the node alone, without reading any entry. Anything but a list passes,
// texts included, so true says nothing about the kind of the node.
bool countAllowed(const FieldRule& r, const ContentNode& node, LoadContext& ctx) {
  if (!r.limitsCount() || !node.isArray()) return true;
  const std::string why = r.countProblem(node.size());
  if (!why.empty()) ctx.error(why);
  return why.empty();
}

}  // namespace detail

}  // namespace engine
