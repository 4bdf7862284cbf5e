<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>FftView</name>
    <message>
        <source>频率</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>幅值</source>
        <translation>Amplitude</translation>
    </message>
    <message>
        <source>偏移</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>位</source>
        <translation>bits</translation>
    </message>
    <message>
        <source>噪声</source>
        <translation>Noise</translation>
    </message>
    <message>
        <source>频谱</source>
        <translation>Spectrum</translation>
    </message>
    <message>
        <source>峰</source>
        <translation>Peak</translation>
    </message>
    <message>
        <source>窗函数</source>
        <translation>Window function</translation>
    </message>
    <message>
        <source>单位</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>平均次数</source>
        <translation>Records averaged</translation>
    </message>
    <message>
        <source>指标</source>
        <translation>Figures</translation>
    </message>
    <message>
        <source>窗函数(&amp;W):</source>
        <translation>&amp;Window:</translation>
    </message>
    <message>
        <source>单位(&amp;U):</source>
        <translation>&amp;Unit:</translation>
    </message>
    <message>
        <source>平均(&amp;N):</source>
        <translation>Average &amp;N:</translation>
    </message>
    <message>
        <source>记录太短：%1 次扫描，至少需要 %2 次，无指标</source>
        <translation>too short: %1 scans, at least %2: no figures</translation>
    </message>
    <message>
        <source>记录有间隙，缺少 %1 个样本，无指标</source>
        <translation>%1 samples missing (gaps in the record): no figures</translation>
    </message>
    <message>
        <source>削波：%1 个样本在量程两端，无指标</source>
        <translation>clipped: %1 samples at the ends of the span: no figures</translation>
    </message>
    <message>
        <source>无单音：只有噪声和偏移</source>
        <translation>no tone: noise and offset only</translation>
    </message>
    <message>
        <source>正弦拟合未收敛</source>
        <translation>the sine fit did not settle</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>通道%1</source>
        <translation>Ch %1</translation>
    </message>
    <message>
        <source>%1 %2 无: %3</source>
        <translation>%1 %2 none: %3</translation>
    </message>
    <message>
        <source>串扰</source>
        <translation>Crosstalk</translation>
    </message>
    <message>
        <source>没有通道有单音</source>
        <translation>no channel has a tone</translation>
    </message>
    <message>
        <source>本通道是串扰的来源</source>
        <translation>this channel is the crosstalk&apos;s source</translation>
    </message>
    <message>
        <source>本通道在%1的频率上有自己的单音</source>
        <translation>this channel has a tone of its own at %1&apos;s frequency</translation>
    </message>
</context>
<context>
    <name>FrmMultiBuf</name>
    <message>
        <source>QAL4410测试及编程源程序</source>
        <translation>QAL4410 test and programming sample</translation>
    </message>
    <message>
        <source>通道1:</source>
        <translation>Ch 1:</translation>
    </message>
    <message>
        <source>通道2:</source>
        <translation>Ch 2:</translation>
    </message>
    <message>
        <source>通道3:</source>
        <translation>Ch 3:</translation>
    </message>
    <message>
        <source>通道4:</source>
        <translation>Ch 4:</translation>
    </message>
    <message>
        <source>接收数据块数:</source>
        <translation>Blocks in:</translation>
    </message>
    <message>
        <source>缓冲区指针:</source>
        <translation>Ring pos:</translation>
    </message>
    <message>
        <source>开关量输入:</source>
        <translation>Digital in:</translation>
    </message>
    <message>
        <source>开关量输入</source>
        <translation>Digital inputs</translation>
    </message>
    <message>
        <source>位:</source>
        <translation>Bit:</translation>
    </message>
    <message>
        <source>开关量输入0：</source>
        <translation>Input 0:</translation>
    </message>
    <message>
        <source>开关量输入1：</source>
        <translation>Input 1:</translation>
    </message>
    <message>
        <source>开关量输出--按字节输出模式</source>
        <translation>Digital outputs - by byte</translation>
    </message>
    <message>
        <source>通道组（0 或1）：</source>
        <translation>Group (0 or 1):</translation>
    </message>
    <message>
        <source>开关量输出值(hex)：</source>
        <translation>Output byte (hex):</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>开关量输出--按位输出模式</source>
        <translation>Digital outputs - by bit</translation>
    </message>
    <message>
        <source>开关量输出值(0 /1)：</source>
        <translation>Bit value (0 /1):</translation>
    </message>
    <message>
        <source>(双击改变)</source>
        <translation>(dbl-click)</translation>
    </message>
    <message>
        <source>通道组数(1-16)：</source>
        <translation>Bit number (1-16):</translation>
    </message>
    <message>
        <source>信息显示(平均值):</source>
        <translation>Information (averages):</translation>
    </message>
    <message>
        <source>Information显示更新</source>
        <translation>Update information</translation>
    </message>
    <message>
        <source>板卡信息:</source>
        <translation>Card:</translation>
    </message>
    <message>
        <source>开始采集</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止采集</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>通道组（0 或1）</source>
        <translation>Group (0 or 1)</translation>
    </message>
    <message>
        <source>开关量输出值(hex)</source>
        <translation>Output byte (hex)</translation>
    </message>
    <message>
        <source>开关量输出值(0 /1)</source>
        <translation>Bit value (0 /1)</translation>
    </message>
    <message>
        <source>通道组数(1-16)</source>
        <translation>Bit number (1-16)</translation>
    </message>
    <message>
        <source>信息显示(平均值)</source>
        <translation>Information (averages)</translation>
    </message>
    <message>
        <source>双击改变</source>
        <translation>Double-click to change</translation>
    </message>
    <message>
        <source>卡名:</source>
        <translation>ID:</translation>
    </message>
    <message>
        <source> 类型:</source>
        <translation> Type:</translation>
    </message>
    <message>
        <source>  速度:</source>
        <translation> Rate:</translation>
    </message>
    <message>
        <source>K  精度:</source>
        <translation>K Res.:</translation>
    </message>
    <message>
        <source>位</source>
        <translation> bit</translation>
    </message>
    <message>
        <source>“%1”中的数值超出范围，未输出。</source>
        <translation>The value in “%1” is out of range; nothing was sent.</translation>
    </message>
</context>
<context>
    <name>FrmRecording</name>
    <message>
        <source>录制文件</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>打开一个录制文件（CSV 或 sigrok 会话）以查看其波形。</source>
        <translation>Open a recording (CSV or sigrok session) to see its waves.</translation>
    </message>
    <message>
        <source>打开…</source>
        <translation>Open…</translation>
    </message>
    <message>
        <source>打开录制文件 (Ctrl+O)</source>
        <translation>Open a recording (Ctrl+O)</translation>
    </message>
    <message>
        <source>时基</source>
        <translation>Time base</translation>
    </message>
    <message>
        <source>每屏时间</source>
        <translation>Time per screen</translation>
    </message>
    <message>
        <source>自动缩放</source>
        <translation>Autoscale</translation>
    </message>
    <message>
        <source>光标</source>
        <translation>Cursors</translation>
    </message>
    <message>
        <source>查找边沿</source>
        <translation>Find edge</translation>
    </message>
    <message>
        <source>边沿的通道</source>
        <translation>Edge channel</translation>
    </message>
    <message>
        <source>边沿的斜率</source>
        <translation>Edge slope</translation>
    </message>
    <message>
        <source>上升</source>
        <translation>Rising</translation>
    </message>
    <message>
        <source>下降</source>
        <translation>Falling</translation>
    </message>
    <message>
        <source>双沿</source>
        <translation>Either</translation>
    </message>
    <message>
        <source>边沿的电平</source>
        <translation>Edge level</translation>
    </message>
    <message>
        <source>◀ 上一个</source>
        <translation>◀ Previous</translation>
    </message>
    <message>
        <source>下一个 ▶</source>
        <translation>Next ▶</translation>
    </message>
    <message>
        <source>屏幕在文件中的位置</source>
        <translation>Screen position in the file</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>单位</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>跨度太长，无法整段读取：只给出摘要中的最小值和最大值</source>
        <translation>The span is too long to read whole: only the lowest and highest value, from the summary</translation>
    </message>
    <message>
        <source>正在测量屏幕上的跨度，数值稍后给出</source>
        <translation>The span on the screen is being measured; its figures follow</translation>
    </message>
    <message>
        <source>正在测量…</source>
        <translation>Being measured…</translation>
    </message>
    <message>
        <source>屏幕上的测量</source>
        <translation>Measurements on the screen</translation>
    </message>
    <message>
        <source>丢失的片段</source>
        <translation>Lost stretches</translation>
    </message>
    <message>
        <source>丢失的片段：选中一个即跳到它</source>
        <translation>Lost stretches: choose one to go to it</translation>
    </message>
    <message>
        <source>读取进度</source>
        <translation>Reading progress</translation>
    </message>
    <message>
        <source>打开录制文件</source>
        <translation>Open a recording</translation>
    </message>
    <message>
        <source>录制文件 (*.csv *.sr);;所有文件 (*)</source>
        <translation>Recordings (*.csv *.sr);;All files (*)</translation>
    </message>
    <message>
        <source>录制文件 - %1</source>
        <translation>Recording - %1</translation>
    </message>
    <message>
        <source>%1 起 %2（%3 个扫描）</source>
        <translation>%1 on, %2 (%3 scans)</translation>
    </message>
    <message>
        <source>%1：%2，%3 个通道，%4，%5</source>
        <translation>%1: %2, %3 channels, %4, %5</translation>
    </message>
    <message>
        <source>码</source>
        <translation>code</translation>
    </message>
    <message>
        <source>%1/屏</source>
        <translation>%1/screen</translation>
    </message>
    <message>
        <source>其后再无这样的边沿。</source>
        <translation>No such edge after this one.</translation>
    </message>
    <message>
        <source>其前再无这样的边沿。</source>
        <translation>No such edge before this one.</translation>
    </message>
    <message>
        <source>边沿在 %1</source>
        <translation>Edge at %1</translation>
    </message>
    <message>
        <source>正在读取文件…</source>
        <translation>Reading the file…</translation>
    </message>
    <message>
        <source>两条时间光标：拖动，或 Shift/Ctrl 加左右键移动（C 键）</source>
        <translation>Two time cursors: drag them, or move them with Shift/Ctrl and Left/Right (C key)</translation>
    </message>
    <message>
        <source>光标A</source>
        <translation>Cursor A</translation>
    </message>
    <message>
        <source>光标B</source>
        <translation>Cursor B</translation>
    </message>
    <message>
        <source>导出…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>把图保存为 PNG，或把显示跨度内显示的通道保存为 CSV 或 sigrok 会话（E 键）</source>
        <translation>Save the picture as PNG, or the shown channels over the shown span as CSV or a sigrok session (E key)</translation>
    </message>
    <message>
        <source>%1 未打开：导出尚未结束</source>
        <translation>%1 not opened: an export is still running</translation>
    </message>
    <message>
        <source>未导出：%1 已存在，保持原样</source>
        <translation>Not exported: %1 exists, and is kept as it was</translation>
    </message>
    <message>
        <source>导出失败：</source>
        <translation>Export failed: </translation>
    </message>
    <message>
        <source>已导出 %1</source>
        <translation>Exported %1</translation>
    </message>
    <message>
        <source>导出失败：文件尚未读完，读完后再导出</source>
        <translation>Export failed: the file is still being read; export once it is read</translation>
    </message>
    <message>
        <source>正在导出 %1…</source>
        <translation>Exporting %1…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>导出已取消，未写入 %1</source>
        <translation>Export cancelled; %1 not written</translation>
    </message>
    <message>
        <source>已导出 %1：%2 个通道，%3 次扫描</source>
        <translation>Exported %1: %2 channels, %3 scans</translation>
    </message>
    <message>
        <source>导出失败：没有程序在读 FIFO %1；先启动读取它的程序，再导出</source>
        <translation>Export failed: no program reads the FIFO %1; start its reader first, then export</translation>
    </message>
    <message>
        <source>导出进度</source>
        <translation>Export progress</translation>
    </message>
    <message>
        <source>频谱</source>
        <translation>Spectrum</translation>
    </message>
    <message>
        <source>在波形下显示屏幕上各通道的频谱和转换器指标（F 键）</source>
        <translation>Show each channel&apos;s spectrum and converter figures over the screen, below the waves (F key)</translation>
    </message>
</context>
<context>
    <name>FrmScope</name>
    <message>
        <source>叠加</source>
        <translation>Overlaid</translation>
    </message>
    <message>
        <source>分道</source>
        <translation>Lanes</translation>
    </message>
    <message>
        <source>叠加：所有通道画在一个坐标上；分道：每个通道一条带，各有刻度（M 键）</source>
        <translation>Overlaid: every channel on one graticule; Lanes: each channel in a band of its own, on its own scale (M key)</translation>
    </message>
    <message>
        <source>显示:</source>
        <translation>Display:</translation>
    </message>
    <message>
        <source>频谱</source>
        <translation>Spectrum</translation>
    </message>
    <message>
        <source>在时间视图旁显示频谱和各通道的转换器指标（F 键）</source>
        <translation>Show the spectrum and each channel&apos;s converter figures beside the time view (F key)</translation>
    </message>
    <message>
        <source>QAL4410波形显示</source>
        <translation>QAL4410 waveforms</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>定格或继续显示，采集不受影响（S 键）</source>
        <translation>Hold or resume the picture; acquisition goes on (S key)</translation>
    </message>
    <message>
        <source>实时</source>
        <translation>Live</translation>
    </message>
    <message>
        <source>回到实时显示，最新的扫描在右边（L 键）</source>
        <translation>Back to the live picture, newest scan on the right (L key)</translation>
    </message>
    <message>
        <source>每屏:</source>
        <translation>Per screen:</translation>
    </message>
    <message>
        <source>自动缩放</source>
        <translation>Autoscale</translation>
    </message>
    <message>
        <source>按显示的波形设定各通道的伏/格和偏移（A 键）</source>
        <translation>Set each channel&apos;s V/div and offset to the shown waveform (A key)</translation>
    </message>
    <message>
        <source>光标</source>
        <translation>Cursors</translation>
    </message>
    <message>
        <source>两条时间光标：拖动，或 Shift/Ctrl 加左右键移动（C 键）</source>
        <translation>Two time cursors: drag them, or move them with Shift/Ctrl and Left/Right (C key)</translation>
    </message>
    <message>
        <source>运行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>已停止：画面定格，采集照常</source>
        <translation>Stopped: picture held, acquisition goes on</translation>
    </message>
    <message>
        <source>；每屏 %1 超过历史所能保存的 %2</source>
        <translation>; %1 a screen is more than the history keeps, %2</translation>
    </message>
    <message>
        <source>；历史只有 %1，不满每屏 %2</source>
        <translation>; the history holds only %1 of the %2 a screen</translation>
    </message>
    <message>
        <source>；窗口未及读取而丢失 %1 块</source>
        <translation>; %1 blocks lost, not read in time</translation>
    </message>
</context>
<context>
    <name>MeasurementChoice</name>
    <message>
        <source>测量项</source>
        <translation>Measurements</translation>
    </message>
    <message>
        <source>选择表格显示的测量</source>
        <translation>Choose the measurements the table shows</translation>
    </message>
</context>
<context>
    <name>MeasurementSelection</name>
    <message>
        <source>平均值</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>最小值</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大值</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>峰峰值</source>
        <translation>Pk-pk</translation>
    </message>
    <message>
        <source>有效值</source>
        <translation>RMS</translation>
    </message>
    <message>
        <source>频率</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>周期</source>
        <translation>Period</translation>
    </message>
    <message>
        <source>正占空比</source>
        <translation>+Duty</translation>
    </message>
    <message>
        <source>负占空比</source>
        <translation>-Duty</translation>
    </message>
    <message>
        <source>正脉宽</source>
        <translation>+Width</translation>
    </message>
    <message>
        <source>负脉宽</source>
        <translation>-Width</translation>
    </message>
    <message>
        <source>上升时间</source>
        <translation>Rise time</translation>
    </message>
    <message>
        <source>下降时间</source>
        <translation>Fall time</translation>
    </message>
    <message>
        <source>上升沿数</source>
        <translation>Rising edges</translation>
    </message>
</context>
<context>
    <name>RecordingFft</name>
    <message>
        <source>频谱的扫描</source>
        <translation>Scans of the spectrum</translation>
    </message>
    <message>
        <source>没有打开的文件。</source>
        <translation>No file is open.</translation>
    </message>
    <message>
        <source>正在读取文件，读完后显示频谱。</source>
        <translation>Reading the file; the spectrum follows once it is read.</translation>
    </message>
    <message>
        <source>频谱：屏幕开头的 %1 个扫描（屏幕上共 %2 个），从 %3 起</source>
        <translation>Spectrum: the first %1 scans of the screen (of %2 on it), from %3 on</translation>
    </message>
    <message>
        <source>频谱：屏幕上的全部 %1 个扫描，从 %2 起</source>
        <translation>Spectrum: all %1 scans of the screen, from %2 on</translation>
    </message>
</context>
<context>
    <name>RecordingPlot</name>
    <message>
        <source>录制文件波形</source>
        <translation>Recording waves</translation>
    </message>
</context>
<context>
    <name>ScopeChannelToggles</name>
    <message>
        <source>显示通道:</source>
        <translation>Show:</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>显示全部%1个通道（Ctrl+A）</source>
        <translation>Show all %1 channels (Ctrl+A)</translation>
    </message>
</context>
<context>
    <name>ScopeExport</name>
    <message>
        <source>未导出：%1 已存在，保持原样</source>
        <translation>Not exported: %1 exists, and is kept as it was</translation>
    </message>
    <message>
        <source>导出失败：没有程序在读 FIFO %1；先启动读取它的程序，再导出</source>
        <translation>Export failed: no program reads the FIFO %1; start its reader first, then export</translation>
    </message>
    <message>
        <source>导出…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>把图保存为 PNG，或把显示跨度内显示的通道保存为 CSV 或 sigrok 会话（E 键）</source>
        <translation>Save the picture as PNG, or the shown channels over the shown span as CSV or a sigrok session (E key)</translation>
    </message>
    <message>
        <source>上次导出的结果</source>
        <translation>The result of the last export</translation>
    </message>
    <message>
        <source>每屏 %1</source>
        <translation>%1 a screen</translation>
    </message>
    <message>
        <source>；触发关闭</source>
        <translation>; trigger off</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>off</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>auto</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>normal</translation>
    </message>
    <message>
        <source>单次</source>
        <translation>single</translation>
    </message>
    <message>
        <source>上升沿</source>
        <translation>rising</translation>
    </message>
    <message>
        <source>下降沿</source>
        <translation>falling</translation>
    </message>
    <message>
        <source>双沿</source>
        <translation>either edge</translation>
    </message>
    <message>
        <source>；触发：%1，%2，%3，%4，位置 %5 %</source>
        <translation>; trigger: %1, %2, %3, %4, position %5 %</translation>
    </message>
    <message>
        <source>导出失败：</source>
        <translation>Export failed: </translation>
    </message>
    <message>
        <source>已导出 %1</source>
        <translation>Exported %1</translation>
    </message>
    <message>
        <source>导出失败：卡的精度未知，码值没有电压</source>
        <translation>Export failed: the card&apos;s resolution is unknown, codes have no volts</translation>
    </message>
    <message>
        <source>导出失败：显示跨度内没有显示的通道的扫描</source>
        <translation>Export failed: no scans of a shown channel in the shown span</translation>
    </message>
    <message>
        <source>导出出错：</source>
        <translation>Export error: </translation>
    </message>
    <message>
        <source>已导出 %1：%2 个通道，%3 次扫描</source>
        <translation>Exported %1: %2 channels, %3 scans</translation>
    </message>
</context>
<context>
    <name>ScopeFiles</name>
    <message>
        <source>无法生成图像</source>
        <translation>Could not make the picture</translation>
    </message>
    <message>
        <source>导出失败：</source>
        <translation>Export failed: </translation>
    </message>
    <message>
        <source>%1 已存在。要替换它吗？</source>
        <translation>%1 already exists. Do you want to replace it?</translation>
    </message>
    <message>
        <source>PNG 图像 (*.png)</source>
        <translation>PNG picture (*.png)</translation>
    </message>
    <message>
        <source>CSV 表格 (*.csv)</source>
        <translation>CSV table (*.csv)</translation>
    </message>
    <message>
        <source>sigrok 会话 (*.sr)</source>
        <translation>sigrok session (*.sr)</translation>
    </message>
</context>
<context>
    <name>ScopeModel</name>
    <message>
        <source>触发关闭</source>
        <translation>Trigger off</translation>
    </message>
    <message>
        <source>等待触发</source>
        <translation>Waiting for trigger</translation>
    </message>
    <message>
        <source>已触发</source>
        <translation>Triggered</translation>
    </message>
    <message>
        <source>自动：无触发，画面未触发</source>
        <translation>Auto: no trigger, picture not triggered</translation>
    </message>
    <message>
        <source>单次已触发，画面定格</source>
        <translation>Single triggered, picture held</translation>
    </message>
    <message>
        <source>单次已触发，画面定格；新设置在重新准备或运行后生效</source>
        <translation>Single triggered, picture held; new settings apply on Re-arm or Run</translation>
    </message>
    <message>
        <source>已停止：运行后等待触发</source>
        <translation>Stopped: waits for the trigger after Run</translation>
    </message>
</context>
<context>
    <name>ScopeOpenFile</name>
    <message>
        <source>打开…</source>
        <translation>Open…</translation>
    </message>
    <message>
        <source>在另一个窗口中打开录制文件，实时画面照常 (Ctrl+O)</source>
        <translation>Open a recording in a window of its own; the live view goes on (Ctrl+O)</translation>
    </message>
    <message>
        <source>打开录制文件</source>
        <translation>Open a recording</translation>
    </message>
    <message>
        <source>录制文件 (*.csv *.sr);;所有文件 (*)</source>
        <translation>Recordings (*.csv *.sr);;All files (*)</translation>
    </message>
</context>
<context>
    <name>ScopePlot</name>
    <message>
        <source>通道滚动</source>
        <translation>Channel scroll</translation>
    </message>
    <message>
        <source>分道，%1/格，中线 %2</source>
        <translation>Lane, %1/div, middle line %2</translation>
    </message>
    <message>
        <source>时间 (s)</source>
        <translation>Time (s)</translation>
    </message>
    <message>
        <source>时间 (ms)</source>
        <translation>Time (ms)</translation>
    </message>
    <message>
        <source>波形</source>
        <translation>Waveforms</translation>
    </message>
    <message>
        <source>通道%1</source>
        <translation>Ch %1</translation>
    </message>
    <message>
        <source>尚未开始采集：按主窗口的“开始采集”后，这里画出采到的波形。</source>
        <translation>Not acquiring yet: press Start in the main window, and the acquired waveforms are drawn here.</translation>
    </message>
    <message>
        <source>已开始采集，还没有收到数据块。</source>
        <translation>Acquiring, no data block received yet.</translation>
    </message>
    <message>
        <source>板卡精度未知（不是12位或16位），代码无法换算成电压，所以不画波形。</source>
        <translation>The card&apos;s resolution is unknown (not 12 or 16 bits): codes cannot be turned into volts, so no waveform is drawn.</translation>
    </message>
    <message>
        <source>波形，每屏 %1</source>
        <translation>Waveforms, %1 a screen</translation>
    </message>
    <message>
        <source> 500 mV/格</source>
        <translation> 500 mV/div</translation>
    </message>
    <message>
        <source>500 mV/格</source>
        <translation>500 mV/div</translation>
    </message>
    <message>
        <source>电压 (V)，%1</source>
        <translation>Voltage (V), %1</translation>
    </message>
    <message>
        <source>电压 (V)，未显示通道</source>
        <translation>Voltage (V), no channel shown</translation>
    </message>
    <message>
        <source>%1 %2/格</source>
        <translation>%1 %2/div</translation>
    </message>
    <message>
        <source>各通道 %1/格</source>
        <translation>All %1/div</translation>
    </message>
    <message>
        <source>其余 %1/格</source>
        <translation>Others %1/div</translation>
    </message>
    <message>
        <source>%1/格</source>
        <translation>%1/div</translation>
    </message>
</context>
<context>
    <name>ScopeReadings</name>
    <message>
        <source>读数</source>
        <translation>Readings</translation>
    </message>
    <message>
        <source>每个显示的通道在光标处的电压，以及显示跨度内的测量值</source>
        <translation>Each shown channel&apos;s voltage at the cursors, and its measurements over the shown span</translation>
    </message>
    <message>
        <source>统计</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>每个测量自打开统计或重置以来的平均值、标准差、最小值、最大值和帧数</source>
        <translation>Each measurement&apos;s mean, standard deviation, minimum, maximum and frame count since statistics were switched on or reset</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>测量</source>
        <translation>Measurement</translation>
    </message>
    <message>
        <source>平均值</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>标准差</source>
        <translation>Std dev</translation>
    </message>
    <message>
        <source>最小值</source>
        <translation>Minimum</translation>
    </message>
    <message>
        <source>最大值</source>
        <translation>Maximum</translation>
    </message>
    <message>
        <source>计数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>表格行</source>
        <translation>Table rows</translation>
    </message>
    <message>
        <source>选择哪些显示的通道在表格中有一行</source>
        <translation>Choose which shown channels have a row in the table</translation>
    </message>
    <message>
        <source>各测量自打开或重置以来的平均值、标准差、最小值、最大值和帧数</source>
        <translation>Each measurement&apos;s mean, standard deviation, minimum, maximum and frame count since switched on or reset</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>统计从下一帧重新开始</source>
        <translation>Statistics start again from the next frame</translation>
    </message>
    <message>
        <source>光标A</source>
        <translation>Cursor A</translation>
    </message>
    <message>
        <source>光标B</source>
        <translation>Cursor B</translation>
    </message>
</context>
<context>
    <name>ScopeRecorder</name>
    <message>
        <source>未录制：%1 已存在，保持原样</source>
        <translation>Not recorded: %1 exists, and is kept as it was</translation>
    </message>
    <message>
        <source>把窗口取得的每一块写入 CSV 或 sigrok 会话，再按一次停止（W 键）</source>
        <translation>Write every block the window gets to CSV or a sigrok session; press again to stop (W key)</translation>
    </message>
    <message>
        <source>录制已写和丢失的块数，以及文件名</source>
        <translation>The blocks the recording wrote and lost, and its file name</translation>
    </message>
    <message>
        <source>录制到文件</source>
        <translation>Record to file</translation>
    </message>
    <message>
        <source>无法录制：</source>
        <translation>Cannot record: </translation>
    </message>
    <message>
        <source>采集重新开始</source>
        <translation>acquisition restarted</translation>
    </message>
    <message>
        <source>已写 %1 块，丢失 %2 块</source>
        <translation>%1 blocks written, %2 lost</translation>
    </message>
    <message>
        <source>录制出错，已写 %1 块：</source>
        <translation>Recording error, %1 blocks written: </translation>
    </message>
    <message>
        <source>，录制结束；</source>
        <translation>, recording ended; </translation>
    </message>
    <message>
        <source>已保存 %1：</source>
        <translation>saved %1: </translation>
    </message>
    <message>
        <source>停止录制</source>
        <translation>Stop rec.</translation>
    </message>
    <message>
        <source>录制…</source>
        <translation>Record…</translation>
    </message>
    <message>
        <source>录制</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>录制 %1：已写 %2 块，丢失 %3 块</source>
        <translation>Recording %1: %2 blocks written, %3 lost</translation>
    </message>
</context>
<context>
    <name>ScopeVerticalScale</name>
    <message>
        <source>/格</source>
        <translation>/div</translation>
    </message>
    <message>
        <source>屏幕中线的电压</source>
        <translation>The voltage at the middle of the screen</translation>
    </message>
    <message>
        <source>垂直刻度:</source>
        <translation>Vertical:</translation>
    </message>
    <message>
        <source>伏/格:</source>
        <translation>V/div:</translation>
    </message>
    <message>
        <source>偏移:</source>
        <translation>Offset:</translation>
    </message>
</context>
<context>
    <name>TriggerPanel</name>
    <message>
        <source>触发</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>单次</source>
        <translation>Single</translation>
    </message>
    <message>
        <source>自动：超时无触发时照常显示；正常：保留上一次触发的画面；单次：触发一次后定格（T 键到这里）</source>
        <translation>Auto: shows the picture anyway when no trigger comes in time; Normal: keeps the last triggered picture; Single: holds after one trigger (T key comes here)</translation>
    </message>
    <message>
        <source>触发的通道，不必是显示的通道</source>
        <translation>The channel that triggers; it need not be shown</translation>
    </message>
    <message>
        <source>上升沿</source>
        <translation>Rising</translation>
    </message>
    <message>
        <source>下降沿</source>
        <translation>Falling</translation>
    </message>
    <message>
        <source>双沿</source>
        <translation>Either</translation>
    </message>
    <message>
        <source>触发电平；回差为量程的 1%，噪声不会重复触发</source>
        <translation>The trigger level; a hysteresis of 1 % of the range keeps noise from triggering again</translation>
    </message>
    <message>
        <source>触发点之前的扫描占屏幕的比例：0 在左边，50 在中间</source>
        <translation>The part of the screen before the trigger point: 0 at the left, 50 in the middle</translation>
    </message>
    <message>
        <source>重新准备</source>
        <translation>Re-arm</translation>
    </message>
    <message>
        <source>单次：等待下一次触发（R 键）</source>
        <translation>Single: wait for the next trigger (R key)</translation>
    </message>
    <message>
        <source>触发状态</source>
        <translation>Trigger status</translation>
    </message>
    <message>
        <source>触发%1</source>
        <translation>Trigger %1</translation>
    </message>
    <message>
        <source>模式:</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>信源:</source>
        <translation>Source:</translation>
    </message>
    <message>
        <source>斜率:</source>
        <translation>Slope:</translation>
    </message>
    <message>
        <source>电平:</source>
        <translation>Level:</translation>
    </message>
    <message>
        <source>位置:</source>
        <translation>Position:</translation>
    </message>
    <message>
        <source>板卡精度未知：电平无法换算成代码，不能触发</source>
        <translation>The card&apos;s resolution is unknown: the level has no code, no trigger</translation>
    </message>
</context>
<context>
    <name>UpDownControl</name>
    <message>
        <source>增加</source>
        <translation>Increase</translation>
    </message>
    <message>
        <source>减少</source>
        <translation>Decrease</translation>
    </message>
</context>
<context>
    <name>WindowRecording</name>
    <message>
        <source>采集尚未开始</source>
        <translation>acquisition has not started</translation>
    </message>
    <message>
        <source>卡的精度未知，码值没有电压</source>
        <translation>the card&apos;s resolution is unknown, codes have no volts</translation>
    </message>
    <message>
        <source>没有显示的通道</source>
        <translation>no channel is shown</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>无法加载板卡驱动库。</source>
        <translation>The card driver library could not be loaded.</translation>
    </message>
</context>
</TS>
