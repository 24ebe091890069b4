#include "camera/u_Recognizer.h"

#include <cfenv>
#include <optional>
#include <utility>

#include "platform/core/program_dir.h"
#include "platform/core/text.h"

const char* const RecognizerLibraryFileName = "libMirak.so";

TRecognizeImage* RecognizeImage = nullptr;

namespace {

// The result an operation reports when the library or its export is missing: the code whose text
// ends in "알려지지 않은 오류".
int32_t FallbackCode(int op)
{
    static const int32_t codes[] = {-8, -9, -10, -13, -15};
    return codes[op];
}

// While a search runs, every floating-point exception is masked and rounding is to nearest, so
// that the library's floating-point work never traps; the caller's environment is restored
// afterwards, however the call ends. (The x87 control word has no part in this on x86-64: the
// SSE unit does the arithmetic, and the environment covers both.)
class MaskedFloatingPoint {
public:
    MaskedFloatingPoint()
    {
        std::fegetenv(&saved);
        fedisableexcept(FE_ALL_EXCEPT);
        std::fesetround(FE_TONEAREST);
    }
    ~MaskedFloatingPoint() { std::fesetenv(&saved); }
    MaskedFloatingPoint(const MaskedFloatingPoint&) = delete;
    MaskedFloatingPoint& operator=(const MaskedFloatingPoint&) = delete;

private:
    std::fenv_t saved;
};

std::string Narrow(const std::u16string& s) { return plat::core::utf16ToUtf8(s); }

} // namespace

std::string RecognizerPath(const std::string& path)
{
    // Byte for byte: "\" never occurs inside a multi-byte UTF-8 sequence, and other bytes pass
    // unchanged even where they are not valid UTF-8.
    std::string out = path;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

TRecognizeImage::TRecognizeImage()
{
    hLibDll.open(plat::core::programFile(RecognizerLibraryFileName));
}

TRecognizeImage::TRecognizeImage(LoadLater) { FLoadBegun = false; }

void TRecognizeImage::LoadInBackground()
{
    if (FLoadBegun)
        return;
    FLoadBegun = true;
    FLoader = std::thread([this] { hLibDll.open(plat::core::programFile(RecognizerLibraryFileName)); });
}

TRecognizeImage::~TRecognizeImage()
{
    if (FLoader.joinable())
        FLoader.join();
}

void TRecognizeImage::WaitForLoad() const
{
    if (!FLoadBegun) {
        FLoadBegun = true;
        const_cast<plat::core::DynamicLibrary&>(hLibDll).open(plat::core::programFile(RecognizerLibraryFileName));
    }
    if (FLoader.joinable())
        FLoader.join();
}

std::string TRecognizeImage::ErrorString(int32_t code)
{
    switch (code) {
    case 1: return "등록작업 : 성공";
    case 2: return "검색작업 : 성공";
    case 3: return "삭제작업 : 성공";
    case 4: return "이미지추출 : 성공";
    case 5: return "이미지 각도 보정 : 성공";
    case -4: return "등록작업 : 중복된 ID";
    case -5: return "검색작업 : ID 를 찾을 수 없슴";
    case -6: return "검색작업 : DLL 에러";
    case -7: return "삭제작업 : ID 를 찾을 수 없슴";
    case -8: return "등록작업 : 알려지지 않은 오류";
    case -9: return "검색작업 : 알려지지 않은 오류";
    case -10: return "삭제작업 : 알려지지 않은 오류";
    case -11: return "해당 이미지 화일을 로딩할 수 없슴";
    case -12: return "이미지추출 : 화일을 찾을 수 없슴";
    case -13: return "이미지추출 : 알려지지 않은 오류";
    case -14: return "이미지 각도 보정 : 화일을 찾을 수 없슴";
    case -15: return "이미지 각도 보정 : 알려지지 않은 오류";
    // The library's further results (its header lists them), beyond the table above.
    case -16: return "해당 이미지가 너무 커서 처리할 수 없슴";
    case -17: return "이미지 각도 보정 : 직선을 찾을 수 없슴";
    case -18: return "이미지 각도 보정 : 화일을 저장할 수 없슴";
    case -19: return "이미지추출 : 화일을 저장할 수 없슴";
    case -20: return "등록작업 : 특징점이 너무 적음";
    case -21: return "등록작업 : 데이터베이스 화일을 읽거나 쓸 수 없슴";
    case -22: return "등록작업 : 사용할 수 없는 ID";
    case -23: return "삭제작업 : 데이터베이스 화일을 읽을 수 없슴";
    case -24: return "삭제작업 : 데이터베이스 화일을 저장할 수 없슴";
    default: return "";
    }
}

int32_t TRecognizeImage::Listed(int32_t r, std::initializer_list<std::pair<int32_t, int32_t>> table, int32_t other)
{
    for (const auto& [result, errorNo] : table)
        if (r == result)
            return errorNo;
    return other;
}

void TRecognizeImage::TranslateResult(Op op, int32_t r)
{
    // Every result of the library (see its header) has its own error number; a result it never
    // gives is the operation's unknown error. -6 of any picture operation: the picture is too large.
    switch (op) {
    case Op::Twist:
        FErrorNo = Listed(r, {{0, 5}, {-1, -14}, {-3, -17}, {-5, -18}, {-6, -16}}, -15);
        break;
    case Op::Extract:
        FErrorNo = Listed(r, {{0, 4}, {-1, -12}, {-5, -19}, {-6, -16}}, -13);
        break;
    case Op::Register:
        FErrorNo = Listed(r, {{0, 1}, {-1, -11}, {-2, -4}, {-3, -20}, {-4, -21}, {-5, -22}, {-6, -16}}, -8);
        break;
    case Op::Search:
        FErrorNo = r >= 0 ? 2 : Listed(r, {{-1, -11}, {-2, -6}, {-4, -5}, {-6, -16}}, -9);
        break;
    case Op::Delete:
        FErrorNo = Listed(r, {{0, 3}, {-1, -23}, {-2, -7}, {-3, -24}}, -10);
        break;
    }
}

template <class Fn, class... Args>
int32_t TRecognizeImage::Call(Op op, const char* exportName, Args... args)
{
    WaitForLoad();
    FIsLoaded = true;
    int32_t result = FallbackCode(static_cast<int>(op));
    // However the call ends: the floating-point environment comes back (search), the result is
    // translated and the call is over. An exception from inside the library then passes on.
    struct Done {
        TRecognizeImage& self;
        Op op;
        const int32_t& result;
        ~Done()
        {
            self.TranslateResult(op, result);
            self.FIsLoaded = false;
        }
    } done{*this, op, result};
    std::optional<MaskedFloatingPoint> masked;
    if (op == Op::Search) {
        FErrorNo = 2;
        masked.emplace();
    }
    if (const Fn fn = hLibDll.function<Fn>(exportName))
        result = fn(args...);
    return result;
}

using PathPathIdFn = int32_t (*)(const char*, const char*, int32_t);
using PathPathFn = int32_t (*)(const char*, const char*);
using PathIdFn = int32_t (*)(const char*, int32_t);

int32_t TRecognizeImage::svRegister(const std::string& data, const std::string& img, int32_t id)
{
    const std::string d = RecognizerPath(data), i = RecognizerPath(img);
    return Call<PathPathIdFn>(Op::Register, "svImageRegister", d.c_str(), i.c_str(), id);
}

int32_t TRecognizeImage::svSearch(const std::string& data, const std::string& img)
{
    const std::string d = RecognizerPath(data), i = RecognizerPath(img);
    return Call<PathPathFn>(Op::Search, "svImageSearch", d.c_str(), i.c_str());
}

int32_t TRecognizeImage::svDelete(const std::string& data, int32_t id)
{
    const std::string d = RecognizerPath(data);
    return Call<PathIdFn>(Op::Delete, "svImageDelete", d.c_str(), id);
}

int32_t TRecognizeImage::svExtract(const std::string& src, const std::string& dest)
{
    const std::string s = RecognizerPath(src), d = RecognizerPath(dest);
    return Call<PathPathFn>(Op::Extract, "svImageExtraction", s.c_str(), d.c_str());
}

int32_t TRecognizeImage::svTwist(const std::string& src, const std::string& dest)
{
    const std::string s = RecognizerPath(src), d = RecognizerPath(dest);
    return Call<PathPathFn>(Op::Twist, "svImageTwist", s.c_str(), d.c_str());
}

int32_t TRecognizeImage::svRegister(const std::u16string& data, const std::u16string& img, int32_t id)
{
    return svRegister(Narrow(data), Narrow(img), id);
}

int32_t TRecognizeImage::svSearch(const std::u16string& data, const std::u16string& img)
{
    return svSearch(Narrow(data), Narrow(img));
}

int32_t TRecognizeImage::svDelete(const std::u16string& data, int32_t id) { return svDelete(Narrow(data), id); }

int32_t TRecognizeImage::svExtract(const std::u16string& src, const std::u16string& dest)
{
    return svExtract(Narrow(src), Narrow(dest));
}

int32_t TRecognizeImage::svTwist(const std::u16string& src, const std::u16string& dest)
{
    return svTwist(Narrow(src), Narrow(dest));
}

// Always yes: whether a registration succeeds is told by the registration itself.
bool TRecognizeImage::PossbleToRegister(const std::u16string&, const std::u16string&) { return true; }

void InitRecognizer(bool later)
{
    if (!RecognizeImage)
        RecognizeImage = later ? new TRecognizeImage(TRecognizeImage::LoadLater{}) : new TRecognizeImage();
}

void LoadRecognizerInBackground()
{
    if (RecognizeImage)
        RecognizeImage->LoadInBackground();
}

void FinalizeRecognizer()
{
    delete RecognizeImage;
    RecognizeImage = nullptr;
}
