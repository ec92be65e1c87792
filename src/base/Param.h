#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/FFGLTypes.h"

namespace ffglqs {

// A named float-valued parameter; the name doubles as its GLSL uniform name.
class Param {
 public:
  Param(std::string name, int32_t type, float value)
      : name_(std::move(name)), type_(type), value_(value) {}
  virtual ~Param() = default;

  // A value that is not finite is refused and the last finite one kept (the registered
  // default when the host never sent one): nothing downstream, shaders included, ever
  // sees NaN or an infinity from the host.
  virtual void SetValue(float value) {
    if (IsFinite(value)) value_ = value;
  }
  virtual float GetValue() const { return value_; }

  const std::string& GetName() const { return name_; }
  int32_t GetType() const { return type_; }

  // What a shader and the pipeline receive: the value itself, or for an option the
  // number of the option it selects.
  virtual float EffectiveValue() const { return value_; }

 protected:
  static bool IsFinite(float value);

  std::string name_;
  int32_t type_;
  float value_;
};

struct Range {
  float min;
  float max;
};

// A number in the units of its range; stored as sent, never clamped.
class ParamRange : public Param {
 public:
  ParamRange(std::string name, float value, Range range)
      : Param(std::move(name), ffgl::kTypeStandard, value), range_(range) {}
  static std::shared_ptr<ParamRange> Create(std::string name, float value, Range range) {
    return std::make_shared<ParamRange>(std::move(name), value, range);
  }
  Range GetRange() const { return range_; }

 private:
  Range range_;
};

// A choice among named options; the value is the option's number as a float.
class ParamOption : public Param {
 public:
  struct Option {
    std::string name;
    float value;
  };
  ParamOption(std::string name, std::vector<Option> options, float defaultOption);
  static std::shared_ptr<ParamOption> Create(std::string name, std::vector<Option> options,
                                             float defaultOption) {
    return std::make_shared<ParamOption>(std::move(name), std::move(options), defaultOption);
  }

  void SetValue(float value) override;
  float EffectiveValue() const override { return static_cast<float>(index_); }
  size_t CurrentIndex() const { return index_; }
  const std::vector<Option>& GetOptions() const { return options_; }
  const std::string& GetCurrentOptionName() const { return currentName_; }
  float GetCurrentOptionValue() const { return currentValue_; }

  // The one rule by which a host value picks an option, for what the host is told and
  // for what acts: truncation toward zero, so option i owns [i, i + 1) and a host that
  // interpolates between two options gets the lower one until it reaches the upper.
  // Out of range and negative values select none (the caller falls back to option 0);
  // NaN and infinities never reach a float-to-integer conversion.
  static bool OptionIndex(float value, size_t optionCount, size_t& index);

 private:
  std::vector<Option> options_;
  std::string currentName_;
  float currentValue_ = 0.0f;
  size_t index_ = 0;
};

// The kinds below only exist as far as the host-facing operations need them.
class ParamBool : public Param {
 public:
  ParamBool(std::string name, bool value) : Param(std::move(name), ffgl::kTypeBoolean, value) {}
};

class ParamEvent : public Param {
 public:
  explicit ParamEvent(std::string name) : Param(std::move(name), ffgl::kTypeEvent, 0.0f) {}
};

// Falls back to 0 after every frame.
class ParamTrigger : public ParamEvent {
 public:
  using ParamEvent::ParamEvent;
};

class ParamText : public Param {
 public:
  ParamText(std::string name, std::string text, int32_t type = ffgl::kTypeText)
      : Param(std::move(name), type, 0.0f), text_(std::move(text)) {}
  void SetText(const char* text) { text_ = text ? text : ""; }
  const std::string& GetText() const { return text_; }

 private:
  std::string text_;
};

class ParamFile : public ParamText {
 public:
  ParamFile(std::string name, std::vector<std::string> extensions, std::string path = {})
      : ParamText(std::move(name), std::move(path), ffgl::kTypeFile),
        extensions_(std::move(extensions)) {}
  const std::vector<std::string>& GetExtensions() const { return extensions_; }

 private:
  std::vector<std::string> extensions_;
};

}  // namespace ffglqs
