#include "tests/unit/typelib/expected_type_library.h"

namespace talvex::test {

ExpectedLibrary ExpectedTypeLibrary(bool spreadsheet_build) {
  const ExpectedMethod open_variant_file =
      spreadsheet_build
          ? ExpectedMethod{2, L"OpenExcel", L"method OpenExcel", {{L"DocumentFile", VT_BSTR}, {L"PropertyFile", VT_BSTR}}}
          : ExpectedMethod{2, L"OpenURLFile", L"method OpenURLFile", {{L"UrlFile", VT_BSTR}, {L"FileExtName", VT_BSTR}}};
  const std::vector<ExpectedParam> picture = {
      {nullptr, VT_BSTR}, {L"PictureColor", VT_I4}, {L"PictureWidth", VT_I4}, {L"PictureHeight", VT_I4}};
  std::vector<ExpectedParam> seal = picture;
  seal[0].name = L"FileName";
  std::vector<ExpectedParam> text_image = picture;
  text_image[0].name = L"FileString";

  return ExpectedLibrary{
      L"TALVEXLib",
      L"{CFDA03D8-EBEF-4AC3-B9D3-8B005BE63C58}",
      L"Talvex 1.0 Type Library",
      1,
      0,
      {
          {TypeKind::kClass, L"QuorFileCtrl", L"{F7710AF1-DBFB-4D12-AACC-BF8FA9AC7E32}", L"QuorFileCtrl Class",
           kClassFlags, {}, 1, -1},
          {TypeKind::kDualInterface, L"IQuorFileCtrl", L"{1E14BDD1-F341-444E-9335-7665FD15C98F}",
           L"IQuorFileCtrl Interface", kDualFlags,
           {
               {1, L"DownloadFile", L"method DownloadFile", {{L"ServerFile", VT_BSTR}, {L"LocalFile", VT_BSTR}}},
               {2, L"UploadFile", L"method UploadFile",
                {{L"ServerFile", VT_BSTR}, {L"LocalFile", VT_BSTR}, {L"ResponseFile", VT_BSTR}}},
               {3, L"UploadInfo", L"method UploadInfo",
                {{L"ServerFile", VT_BSTR}, {L"InfoContent", VT_BSTR}, {L"ResponseFile", VT_BSTR}}},
               {4, L"PostMsg", L"method PostMsg", {}},
               {5, L"PrepareSealSign", L"method PrepareSealSign", seal},
               {6, L"SaveFileDialog", L"method SaveFileDialog", {{L"ServerFile", VT_BSTR}, {L"LocalFile", VT_BSTR}}},
               {7, L"StringToImage", L"method StringToImage", text_image},
               {8, L"PostCancelMsg", L"method PostCancelMsg", {}},
           }},
          {TypeKind::kDispatchInterface, L"_IQuorWordCtrlEvents", L"{A243DC36-0DE3-449F-A0D0-A53B9C928B99}",
           L"_IQuorWordCtrlEvents Interface", kDispatchFlags,
           {
               {1, L"ExcuteFinish", L"method ExcuteFinish", {}},
               {2, L"ExcuteCancel", L"method ExcuteCancel", {}},
           }},
          {TypeKind::kDualInterface, L"IQuorSetupCtrl", L"{DD5BFF56-FC2E-406D-ACED-956485ED3D3A}",
           L"IQuorSetupCtrl Interface", kDualFlags,
           {
               {1, L"SetupQuorClient", L"method SetupQuorClient", {{L"SetupList", VT_BSTR}}},
           }},
          {TypeKind::kClass, L"QuorWordCtrl", L"{784BDAB5-7E97-47E0-8DFC-29D263C78499}", L"QuorWordCtrl Class",
           kClassFlags, {}, 5, 2},
          {TypeKind::kDualInterface, L"IQuorWordCtrl", L"{BB206D1B-29F7-4897-9FCB-2229284C634B}",
           L"IQuorWordCtrl Interface", kDualFlags,
           {
               {1, L"OpenDocument", L"method OpenDocument", {{L"DocumentFile", VT_BSTR}, {L"PropertyFile", VT_BSTR}}},
               open_variant_file,
           }},
          {TypeKind::kDispatchInterface, L"_IQuorSetupCtrlEvents", L"{7B2A1812-7B3E-480F-8B5F-0D813C952D03}",
           L"_IQuorSetupCtrlEvents Interface", kDispatchFlags, {}},
          {TypeKind::kClass, L"QuorSetupCtrl", L"{9CC6DE62-95C7-45D1-925B-E38D5E5D8F60}", L"QuorSetupCtrl Class",
           kClassFlags, {}, 3, 6},
      },
  };
}

}  // namespace talvex::test
