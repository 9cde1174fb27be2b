# Writes the build stamp source (run at every build; honours SOURCE_DATE_EPOCH).
string(TIMESTAMP QH_DATE "%Y/%m/%d")
string(TIMESTAMP QH_TIME "%H:%M:%S")
set(text "// Generated at build time.\nconst char* quayhandBuildStamp() { return \"${QH_DATE} ${QH_TIME}\"; }\n")
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
