// The catalogue of command words: 137 rows with aliases, categories and descriptions, the extra
// alias rows, and name resolution.
#include "cad/cmd/command_catalog.h"

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"

namespace cad::cmd {

std::string_view category_name(CommandCategory category) {
    switch (category) {
        case CommandCategory::Draw: return "Draw";
        case CommandCategory::Modify: return "Modify";
        case CommandCategory::View: return "View";
        case CommandCategory::Layer: return "Layer";
        case CommandCategory::File: return "File";
        case CommandCategory::Settings: return "Settings";
        case CommandCategory::Dimension: return "Dimension";
        case CommandCategory::Block: return "Block";
        case CommandCategory::Database: return "Database";
    }
    return "Draw";
}

void CommandCatalog::register_command(std::string_view name,
                                      std::initializer_list<std::string_view> aliases,
                                      CommandCategory category, std::string_view description) {
    descriptions_.insert_or_assign(std::string(name), std::string(description));
    categories_.insert_or_assign(std::string(name), category);
    for (auto alias : aliases) name_map_.insert_or_assign(upper(alias), std::string(name));
    name_map_.insert_or_assign(upper(name), std::string(name));
}

void CommandCatalog::register_alias(std::string_view alias, std::string_view command) {
    name_map_.insert_or_assign(upper(alias), std::string(command));
}

void CommandCatalog::register_factory(std::string_view word, CommandConstructor constructor) {
    constructors_.insert_or_assign(std::string(word), std::move(constructor));
}

std::optional<std::string> CommandCatalog::resolve_command_name(std::string_view text) const {
    auto it = name_map_.find(keyword(text));
    if (it == name_map_.end()) return std::nullopt;
    std::string current = it->second;
    // Every look-up counts, the first included; a fixed point must be reached within 11.
    for (int lookups = 1; lookups < 11; ++lookups) {
        auto next = name_map_.find(current);
        if (next == name_map_.end()) return std::nullopt;
        if (next->second == current) return current;
        current = next->second;
    }
    return std::nullopt;
}

std::unique_ptr<Command> CommandCatalog::create_command(std::string_view text) const {
    std::string name = resolve_command_name(text).value_or(keyword(text));
    auto it = constructors_.find(name);
    if (it == constructors_.end() || !it->second) return nullptr;
    return it->second();
}

bool CommandCatalog::has_constructor(std::string_view word) const {
    return constructors_.find(word) != constructors_.end();
}

std::optional<CommandCategory> CommandCatalog::category(std::string_view name) const {
    auto it = categories_.find(name);
    if (it == categories_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> CommandCatalog::description(std::string_view name) const {
    auto it = descriptions_.find(name);
    if (it == descriptions_.end()) return std::nullopt;
    return it->second;
}

void register_catalogue_rows(CommandCatalog& c) {
    using C = CommandCategory;
    c.register_command("LINE", {"L"}, C::Draw, "绘制直线段");
    c.register_command("CIRCLE", {"C"}, C::Draw, "绘制圆");
    c.register_command("ARC", {"A"}, C::Draw, "绘制圆弧");
    c.register_command("POLYLINE", {"PL", "PE"}, C::Draw, "绘制多段线");
    c.register_command("RECTANGLE", {"REC"}, C::Draw, "绘制矩形");
    c.register_command("POLYGON", {"POL"}, C::Draw, "绘制正多边形");
    c.register_command("ELLIPSE", {"EL"}, C::Draw, "绘制椭圆");
    c.register_command("SPLINE", {"SPL"}, C::Draw, "绘制样条曲线");
    c.register_command("POINT", {"PO"}, C::Draw, "绘制点");
    c.register_command("XLINE", {"XL"}, C::Draw, "绘制构造线");
    c.register_command("RAY", {}, C::Draw, "绘制射线");
    c.register_command("DONUT", {"DO"}, C::Draw, "绘制圆环");
    c.register_command("WIPEOUT", {"WPE"}, C::Draw, "绘制遮罩");
    c.register_command("REVISIONCLOUD", {"REVCLOUD"}, C::Draw, "修订云线");
    c.register_command("SOLID", {}, C::Draw, "二维实心填充");
    c.register_command("GROUP", {"G"}, C::Modify, "对象编组");
    c.register_command("DIVIDE", {"DIV"}, C::Draw, "定数等分");
    c.register_command("MEASURE", {"ME"}, C::Draw, "定距等分");
    c.register_command("MEASUREGEOM", {"MEA"}, C::Modify, "测量几何");
    c.register_command("FIELD", {}, C::Draw, "插入字段");
    c.register_command("HATCH", {"H"}, C::Draw, "图案填充");
    c.register_command("HATCHEDIT", {"HE"}, C::Modify, "编辑填充");
    c.register_command("OVERKILL", {}, C::Modify, "删除重复对象");
    c.register_command("BOUNDARY", {"BO"}, C::Draw, "创建边界");
    c.register_command("REGION", {"REG"}, C::Draw, "创建面域");
    c.register_command("TABLE", {}, C::Draw, "创建表格");
    c.register_command("MULTILINE", {"ML"}, C::Draw, "绘制多线");
    c.register_command("ERASE", {"E"}, C::Modify, "删除对象");
    c.register_command("COPY", {"CO"}, C::Modify, "复制对象");
    c.register_command("MOVE", {"M"}, C::Modify, "移动对象");
    c.register_command("ROTATE", {"RO"}, C::Modify, "旋转对象");
    c.register_command("SCALE", {"SC"}, C::Modify, "缩放对象");
    c.register_command("MIRROR", {"MI"}, C::Modify, "镜像对象");
    c.register_command("OFFSET", {"O"}, C::Modify, "偏移对象");
    c.register_command("TRIM", {"TR"}, C::Modify, "修剪对象");
    c.register_command("EXTEND", {"EX"}, C::Modify, "延伸对象");
    c.register_command("FILLET", {"F"}, C::Modify, "圆角");
    c.register_command("CHAMFER", {"CHA"}, C::Modify, "倒角");
    c.register_command("ARRAY", {"AR"}, C::Modify, "阵列");
    c.register_command("EXPLODE", {"X"}, C::Modify, "分解对象");
    c.register_command("STRETCH", {"S"}, C::Modify, "拉伸对象");
    c.register_command("BREAK", {"BR"}, C::Modify, "打断对象");
    c.register_command("JOIN", {"J"}, C::Modify, "合并对象");
    c.register_command("PEDIT", {"PE"}, C::Modify, "编辑多段线");
    c.register_command("SPLINEDIT", {"SPE"}, C::Modify, "编辑样条曲线");
    c.register_command("MATCHPROP", {"MA"}, C::Modify, "特性匹配");
    c.register_command("LENGTHEN", {"LEN"}, C::Modify, "拉长/缩短对象");
    c.register_command("DIMLINEAR", {"DLI"}, C::Dimension, "线性标注");
    c.register_command("DIMALIGNED", {"DAL"}, C::Dimension, "对齐标注");
    c.register_command("DIMANGULAR", {"DAN"}, C::Dimension, "角度标注");
    c.register_command("DIMRADIUS", {"DRA"}, C::Dimension, "半径标注");
    c.register_command("DIMDIAMETER", {"DDI"}, C::Dimension, "直径标注");
    c.register_command("DIMORDINATE", {"DOR"}, C::Dimension, "坐标标注");
    c.register_command("DIMCONTINUE", {"DCO"}, C::Dimension, "连续标注");
    c.register_command("DIMBASELINE", {"DBA"}, C::Dimension, "基线标注");
    c.register_command("QDIM", {}, C::Dimension, "快速标注");
    c.register_command("LEADER", {"LE"}, C::Dimension, "引线标注");
    c.register_command("MLEADER", {"MLD"}, C::Dimension, "多重引线");
    c.register_command("TOLERANCE", {"TOL"}, C::Dimension, "公差标注");
    c.register_command("XREFATTACH", {"XA"}, C::Block, "附加外部参照");
    c.register_command("XREFDETACH", {"XD"}, C::Block, "分离外部参照");
    c.register_command("XREFUNLOAD", {}, C::Block, "卸载外部参照");
    c.register_command("XREFRELOAD", {}, C::Block, "重载外部参照");
    c.register_command("XREFLIST", {}, C::Block, "列出外部参照");
    c.register_command("XREF", {"XR"}, C::Block, "外部参照管理");
    c.register_command("XCLIP", {}, C::Block, "剪裁外部参照或块参照");
    c.register_command("DIMARC", {}, C::Dimension, "弧长标注");
    c.register_command("DIMJOGGED", {}, C::Dimension, "折弯半径标注");
    c.register_command("TEXT", {}, C::Draw, "单行文字");
    c.register_command("MTEXT", {"MT", "T"}, C::Draw, "多行文字");
    c.register_command("UCS", {}, C::View, "用户坐标系");
    c.register_command("3DORBIT", {"3DO"}, C::View, "3D 动态观察（当前 Canvas 为 2D，未启用）");
    c.register_command("ALIGN", {"AL"}, C::Modify, "对齐");
    c.register_command("LAYER", {"LA"}, C::Layer, "图层管理");
    c.register_command("-LAYER", {"-LA"}, C::Layer, "图层命令行");
    c.register_command("LAYISO", {}, C::Layer, "隔离图层");
    c.register_command("LAYUNISO", {}, C::Layer, "取消图层隔离");
    c.register_command("LAYON", {}, C::Layer, "打开所有图层");
    c.register_command("LAYOFF", {}, C::Layer, "关闭图层");
    c.register_command("LAYFREEZE", {}, C::Layer, "冻结图层");
    c.register_command("LAYTHAW", {}, C::Layer, "解冻图层");
    c.register_command("LAYLOCK", {}, C::Layer, "锁定图层");
    c.register_command("LAYUNLOCK", {}, C::Layer, "解锁图层");
    c.register_command("LAYMCUR", {}, C::Layer, "设为当前图层");
    c.register_command("PURGE", {"PU"}, C::Database, "清理未使用的命名对象");
    c.register_command("MSPACE", {"MS"}, C::View, "进入视口编辑模式");
    c.register_command("PSPACE", {"PS"}, C::View, "返回图纸空间");
    c.register_command("ZOOM", {"Z"}, C::View, "缩放视图");
    c.register_command("PAN", {"P"}, C::View, "平移视图");
    c.register_command("REGEN", {"RE"}, C::View, "重生成");
    c.register_command("REDRAW", {}, C::View, "重画");
    c.register_command("VIEW", {"V"}, C::View, "命名视图");
    c.register_command("VPOINT", {"VP"}, C::View, "3D 视图方向");
    c.register_command("PLAN", {}, C::View, "平面视图");
    c.register_command("NEW", {}, C::File, "新建文件");
    c.register_command("OPEN", {}, C::File, "打开文件");
    c.register_command("SAVE", {}, C::File, "保存文件");
    c.register_command("SAVEAS", {}, C::File, "另存为");
    c.register_command("EXPORT", {}, C::File, "导出");
    c.register_command("IMPORT", {}, C::File, "导入");
    c.register_command("PLOT", {}, C::File, "打印");
    c.register_command("CLOSE", {}, C::File, "关闭文件");
    c.register_command("UNITS", {"UN"}, C::Settings, "图形单位");
    c.register_command("LIMITS", {}, C::Settings, "图形界限");
    c.register_command("LINETYPE", {"LT"}, C::Settings, "线型管理");
    c.register_command("COLOR", {"COL"}, C::Settings, "颜色设置");
    c.register_command("LWEIGHT", {"LW"}, C::Settings, "线宽设置");
    c.register_command("DIMSTYLE", {"D"}, C::Dimension, "标注样式管理");
    c.register_command("DIMEDIT", {"DED"}, C::Dimension, "编辑标注");
    c.register_command("TEXTSTYLE", {"ST"}, C::Settings, "文字样式");
    c.register_command("SNAP", {}, C::Settings, "捕捉设置");
    c.register_command("GRID", {}, C::Settings, "栅格设置");
    c.register_command("ORTHO", {}, C::Settings, "正交模式");
    c.register_command("POLAR", {}, C::Settings, "极轴追踪");
    c.register_command("OSNAP", {"OS"}, C::Settings, "对象捕捉设置");
    c.register_command("OPTIONS", {"OP"}, C::Settings, "选项");
    c.register_command("GETVAR", {}, C::Settings, "获取系统变量值");
    c.register_command("SETVAR", {}, C::Settings, "设置系统变量值");
    c.register_command("LTSCALE", {"LTS"}, C::Settings, "设置全局线型比例因子");
    c.register_command("VPORT", {}, C::View, "视口比例/锁定管理");
    c.register_command("BLOCK", {"B"}, C::Block, "创建块");
    c.register_command("INSERT", {"I"}, C::Block, "插入块");
    c.register_command("WBLOCK", {"W"}, C::Block, "写块");
    c.register_command("ATTDEF", {"ATT"}, C::Block, "定义块属性");
    c.register_command("BEDIT", {}, C::Block, "块编辑器");
    c.register_command("DYNBLOCK", {}, C::Block, "动态块可见性切换");
    c.register_command("UNDO", {"U"}, C::File, "撤销");
    c.register_command("REDO", {}, C::File, "重做");
    c.register_command("SELECT", {}, C::Modify, "选择对象");
    c.register_command("PROPERTIES", {"PR"}, C::Modify, "属性面板");
    c.register_command("LIST", {"LI"}, C::Modify, "列表信息");
    c.register_command("DIST", {"DI"}, C::Modify, "距离查询");
    c.register_command("AREA", {"AA"}, C::Modify, "面积查询");
    c.register_command("ID", {}, C::View, "点坐标查询");
    c.register_command("HELP", {"?"}, C::File, "帮助");
    c.register_command("DRAWORDER", {"DRAWORDERFRONT", "DRAWORDERBACK"}, C::Modify, "显示次序");
    c.register_command("MLINE", {}, C::Draw, "绘制多线（同 MULTILINE）");

    // Extra aliases; MLINE keeps its own row but from here on resolves to MULTILINE.
    c.register_alias("MLINE", "MULTILINE");
    c.register_alias("DTEXT", "TEXT");
    c.register_alias("3DO", "3DORBIT");
    c.register_alias("VP", "VPOINT");
    c.register_alias("LTS", "LTSCALE");
    c.register_alias("DLI", "DIMLINEAR");
    c.register_alias("U", "UNDO");
}

CommandCatalog register_commands() {
    CommandCatalog catalog;
    register_catalogue_rows(catalog);
    register_factory_rows(catalog);
    return catalog;
}

}  // namespace cad::cmd
