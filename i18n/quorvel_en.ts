<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Files</name>
    <message>
        <source>是一个指向不存在目标的链接</source>
        <translation>is a link to nothing</translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <translation>this is a folder</translation>
    </message>
    <message>
        <source>不是普通文件（设备、管道或套接字）</source>
        <translation>not a regular file (a device, pipe or socket)</translation>
    </message>
    <message>
        <source>%1 已存在。
要替换它吗？</source>
        <translation>%1 already exists.
Do you want to replace it?</translation>
    </message>
</context>
<context>
    <name>LanguageSwitch</name>
    <message>
        <source>界面语言</source>
        <translation>Language of the window</translation>
    </message>
    <message>
        <source>连续读取：每秒自动读取一次传感器数据</source>
        <translation>Auto read: read the sensor data once a second</translation>
    </message>
    <message>
        <source>强制短信中心：记录仪使用这里设置的短信中心号码</source>
        <translation>Force SMSC: the logger uses the SMS centre number set here</translation>
    </message>
    <message>
        <source>接收指示灯</source>
        <translation>Receive lamp</translation>
    </message>
</context>
<context>
    <name>NetAddress</name>
    <message>
        <source>网络地址 %1 无效：%2</source>
        <translation>Network address %1 is not valid: %2</translation>
    </message>
    <message>
        <source>应写成 tcp://主机:端口 或 rfc2217://主机:端口</source>
        <translation>write it as tcp://HOST:PORT or rfc2217://HOST:PORT</translation>
    </message>
    <message>
        <source>未知的方式“%1”（可用 tcp 或 rfc2217）</source>
        <translation>unknown scheme &quot;%1&quot; (use tcp or rfc2217)</translation>
    </message>
    <message>
        <source>应写成 主机:端口，IPv6 地址写在方括号里</source>
        <translation>write it as HOST:PORT, an IPv6 address in brackets</translation>
    </message>
    <message>
        <source>方括号里不是 IPv6 地址</source>
        <translation>the brackets do not hold an IPv6 address</translation>
    </message>
    <message>
        <source>应写成 主机:端口</source>
        <translation>write it as HOST:PORT</translation>
    </message>
    <message>
        <source>IPv6 地址要写在方括号里</source>
        <translation>an IPv6 address must be written in brackets</translation>
    </message>
    <message>
        <source>缺少主机名</source>
        <translation>the host name is missing</translation>
    </message>
    <message>
        <source>主机名“%1”含有不允许的字符</source>
        <translation>the host name &quot;%1&quot; contains characters that are not allowed</translation>
    </message>
    <message>
        <source>端口号应是 1 到 65535 的数字</source>
        <translation>the port number must be a number from 1 to 65535</translation>
    </message>
    <message>
        <source>找不到主机（名称无法解析）</source>
        <translation>host not found (the name does not resolve)</translation>
    </message>
    <message>
        <source>连接被拒绝（该端口没有服务在监听）</source>
        <translation>connection refused (nothing is listening at that port)</translation>
    </message>
    <message>
        <source>连接超时（%1 秒内没有应答）</source>
        <translation>connection timed out (no answer within %1 s)</translation>
    </message>
    <message>
        <source>连接已被对方关闭</source>
        <translation>the connection was closed by the other end</translation>
    </message>
    <message>
        <source>服务器不接受 RFC 2217 串口控制</source>
        <translation>the server does not accept RFC 2217 COM-port control</translation>
    </message>
    <message>
        <source>服务器在 %1 秒内没有确认串口设置（RFC 2217）</source>
        <translation>the server did not confirm the line settings within %1 s (RFC 2217)</translation>
    </message>
</context>
<context>
    <name>Params</name>
    <message>
        <source>设备号</source>
        <translation>Device number</translation>
    </message>
    <message>
        <source>识别码</source>
        <translation>ID code</translation>
    </message>
    <message>
        <source>定时采发时间间隔</source>
        <translation>Send interval</translation>
    </message>
    <message>
        <source>设备时间</source>
        <translation>Logger time</translation>
    </message>
    <message>
        <source>TIME1</source>
        <translation>TIME1</translation>
    </message>
    <message>
        <source>TIME2</source>
        <translation>TIME2</translation>
    </message>
    <message>
        <source>无线模块类型</source>
        <translation>Wireless module type</translation>
    </message>
    <message>
        <source>发送数据协议类型</source>
        <translation>Data protocol</translation>
    </message>
    <message>
        <source>生产厂商</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>硬件版本</source>
        <translation>Hardware version</translation>
    </message>
    <message>
        <source>固件程序</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>远程超级号码%1</source>
        <translation>Super number %1</translation>
    </message>
    <message>
        <source>短信发送方式</source>
        <translation>SMS mode</translation>
    </message>
    <message>
        <source>GSM数据中心%1</source>
        <translation>GSM data centre %1</translation>
    </message>
    <message>
        <source>网络注册状态</source>
        <translation>Network registration</translation>
    </message>
    <message>
        <source>GPRS注册状态</source>
        <translation>GPRS registration</translation>
    </message>
    <message>
        <source>信号强度</source>
        <translation>Signal strength</translation>
    </message>
    <message>
        <source>短信中心</source>
        <translation>SMS centre</translation>
    </message>
    <message>
        <source>强制短信中心</source>
        <translation>Force SMS centre</translation>
    </message>
    <message>
        <source>蓄电池电压</source>
        <translation>Battery voltage</translation>
    </message>
    <message>
        <source>太阳能电压</source>
        <translation>Solar voltage</translation>
    </message>
    <message>
        <source>实时功耗</source>
        <translation>Load current</translation>
    </message>
    <message>
        <source>充电电流</source>
        <translation>Charging current</translation>
    </message>
    <message>
        <source>主板温度</source>
        <translation>Board temperature</translation>
    </message>
    <message>
        <source>记录号</source>
        <translation>Record number</translation>
    </message>
    <message>
        <source>脉冲</source>
        <translation>Pulses</translation>
    </message>
    <message>
        <source>参考电压%1</source>
        <translation>Reference voltage %1</translation>
    </message>
    <message>
        <source>通道%1</source>
        <translation>Channel %1</translation>
    </message>
    <message>
        <source>%1#传感器</source>
        <translation>Sensor %1#</translation>
    </message>
    <message>
        <source>传感器类型(%1~%2)</source>
        <translation>Sensor type (%1~%2)</translation>
    </message>
    <message>
        <source>数字传感器数量</source>
        <translation>Digital sensor count</translation>
    </message>
</context>
<context>
    <name>PortList</name>
    <message>
        <source>%1 — 模拟记录仪 (%2)</source>
        <translation>%1 — simulated logger (%2)</translation>
    </message>
    <message>
        <source> (未找到)</source>
        <translation> (not found)</translation>
    </message>
</context>
<context>
    <name>Profile</name>
    <message>
        <source>%1 超出寄存器范围 0..65535</source>
        <translation>%1 is outside the register range 0..65535</translation>
    </message>
    <message>
        <source>%1 不是列表中的一项（0..%2）</source>
        <translation>%1 is not an item of the list (0..%2)</translation>
    </message>
    <message>
        <source>开关只能是 0 或 1</source>
        <translation>A switch can only be 0 or 1</translation>
    </message>
    <message>
        <source>号码超过 %1 字节</source>
        <translation>The number is longer than %1 bytes</translation>
    </message>
    <message>
        <source>号码含有控制字符</source>
        <translation>The number contains control characters</translation>
    </message>
    <message>
        <source>号码不是有效的 GBK 文本</source>
        <translation>The number is not valid GBK text</translation>
    </message>
    <message>
        <source>短信中心号码应为 86 加 11 位数字</source>
        <translation>The SMS centre number must be 86 followed by 11 digits</translation>
    </message>
    <message>
        <source>“%1”应写成 名称=值</source>
        <translation>Write &quot;%1&quot; as name=value</translation>
    </message>
    <message>
        <source>未知的参数“%1”</source>
        <translation>Unknown parameter &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1: 开关只能是 0 或 1</source>
        <translation>%1: a switch can only be 0 or 1</translation>
    </message>
    <message>
        <source>%1: 号码不能用 GBK 表示</source>
        <translation>%1: the number cannot be written in GBK</translation>
    </message>
    <message>
        <source>文件不是 JSON 对象</source>
        <translation>The file is not a JSON object</translation>
    </message>
    <message>
        <source>不是参数配置文件（缺少 &quot;format&quot;: &quot;%1&quot;）</source>
        <translation>Not a parameter profile (no &quot;format&quot;: &quot;%1&quot;)</translation>
    </message>
    <message>
        <source>不支持的版本 %1（本程序读取版本 %2）</source>
        <translation>Unsupported version %1 (this program reads version %2)</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>未知的键“%1”</source>
        <translation>Unknown key &quot;%1&quot;</translation>
    </message>
    <message>
        <source>&quot;comment&quot; 应为文本</source>
        <translation>&quot;comment&quot; must be text</translation>
    </message>
    <message>
        <source>&quot;taken&quot; 应为 ISO 8601 日期时间，例如 2024-03-15T09:45:30Z</source>
        <translation>&quot;taken&quot; must be an ISO 8601 date and time, for example 2024-03-15T09:45:30Z</translation>
    </message>
    <message>
        <source>&quot;logger&quot; 应为对象</source>
        <translation>&quot;logger&quot; must be an object</translation>
    </message>
    <message>
        <source>“%1”应为整数</source>
        <translation>&quot;%1&quot; must be an integer</translation>
    </message>
    <message>
        <source>“%1”应为文本</source>
        <translation>&quot;%1&quot; must be text</translation>
    </message>
    <message>
        <source>缺少参数表 &quot;parameters&quot;</source>
        <translation>The parameter table &quot;parameters&quot; is missing</translation>
    </message>
    <message>
        <source>%1: 应为整数</source>
        <translation>%1: must be an integer</translation>
    </message>
    <message>
        <source>%1: 应为 true 或 false</source>
        <translation>%1: must be true or false</translation>
    </message>
    <message>
        <source>%1: 号码应写成文本</source>
        <translation>%1: write the number as text</translation>
    </message>
    <message>
        <source>%1: 短信中心号码应写成文本</source>
        <translation>%1: write the SMS centre number as text</translation>
    </message>
    <message>
        <source>键“%1”重复（第 %2 行已有）</source>
        <translation>Key &quot;%1&quot; appears twice (already on line %2)</translation>
    </message>
</context>
<context>
    <name>ProfileButtons</name>
    <message>
        <source>保存配置</source>
        <translation>Save profile</translation>
    </message>
    <message>
        <source>载入配置</source>
        <translation>Load profile</translation>
    </message>
    <message>
        <source>参数配置 (*.json)</source>
        <translation>Parameter profile (*.json)</translation>
    </message>
    <message>
        <source>参数配置 (*.json);;所有文件 (*)</source>
        <translation>Parameter profile (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>已保存 %1 项参数到 %2</source>
        <translation>Saved %1 parameters to %2</translation>
    </message>
    <message>
        <source>
传感器类型和数量尚未读取，未保存</source>
        <translation>
Sensor types and count not read yet, not saved</translation>
    </message>
    <message>
        <source>
未保存（记录仪中的值无法写回）：
</source>
        <translation>
Not saved (the logger&apos;s values cannot be written back):
</translation>
    </message>
    <message>
        <source>无法读取 %1：%2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
    <message>
        <source>%1 第 %2 行：%3</source>
        <translation>%1 line %2: %3</translation>
    </message>
    <message>
        <source>
（传感器类型和数量尚未读取，未比较，也不写入）</source>
        <translation>
(Sensor types and count not read yet: not compared, not written)</translation>
    </message>
    <message>
        <source>文件中的参数与上次读取的相同，无需写入</source>
        <translation>The parameters in the file are the same as those last read; nothing to write</translation>
    </message>
    <message>
        <source>已写入 %1 项</source>
        <translation>Wrote %1 items</translation>
    </message>
    <message>
        <source>已取消：完成了 %1/%2 次写入</source>
        <translation>Cancelled: %1 of %2 writes done</translation>
    </message>
    <message>
        <source>，但读回系统参数时记录仪无应答，无法核对</source>
        <translation>, but the logger did not answer when the system parameters were read back; not checked</translation>
    </message>
    <message>
        <source>，读回核对无误</source>
        <translation>, read back and checked</translation>
    </message>
    <message>
        <source>正在写入参数...</source>
        <translation>Writing parameters...</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在写入 %1 (%2/%3)...</source>
        <translation>Writing %1 (%2/%3)...</translation>
    </message>
    <message>
        <source>尚未读到校验正确的系统参数。请先读取系统参数。</source>
        <translation>No system parameters with a correct CRC have been read yet. Please read the system parameters first.</translation>
    </message>
    <message>
        <source>上次读取的系统参数校验错误，不能保存为配置。请重新读取系统参数。</source>
        <translation>The system parameters read last failed their CRC and cannot be saved as a profile. Please read the system parameters again.</translation>
    </message>
    <message>
        <source>写入 %1 时停止（%2）</source>
        <translation>Stopped at %1 (%2)</translation>
    </message>
    <message>
        <source>已确认（读回相同）</source>
        <translation>confirmed (read back equal)</translation>
    </message>
    <message>
        <source>已确认（记录仪回显）</source>
        <translation>confirmed (echoed by the logger)</translation>
    </message>
    <message>
        <source>未确认（已发送，无法证明已生效）</source>
        <translation>not confirmed (sent, no proof it took effect)</translation>
    </message>
    <message>
        <source>未发送</source>
        <translation>not sent</translation>
    </message>
    <message>
        <source>，读回相同</source>
        <translation>, read back equal</translation>
    </message>
    <message>
        <source>，读回后记录仪为“%1”，文件中为“%2”</source>
        <translation>, read back: the logger has &quot;%1&quot;, the file &quot;%2&quot;</translation>
    </message>
    <message>
        <source>，读回系统参数无误，但传感器参数未读回</source>
        <translation>, system parameters read back correct, but the sensor parameters were not read back</translation>
    </message>
    <message>
        <source>，读回后 %1 项与文件不同</source>
        <translation>, %1 item(s) differ from the file after the read-back</translation>
    </message>
    <message>
        <source>
未保存到记录仪：记录仪断电后会恢复原来的值（可点击“保存参数”保存）</source>
        <translation>
Not saved in the logger: it returns to its old values after a power loss (click &quot;Save params&quot; to save)</translation>
    </message>
    <message>
        <source>
未保存到记录仪：写入没有全部确认，没有发送保存命令</source>
        <translation>
Not saved in the logger: not every write was confirmed, so no save command was sent</translation>
    </message>
    <message>
        <source>
未保存到记录仪：读回与文件不同，没有发送保存命令</source>
        <translation>
Not saved in the logger: the read-back differs from the file, so no save command was sent</translation>
    </message>
    <message>
        <source>，端口已关闭，无法读回核对</source>
        <translation>, the port is closed, nothing could be read back</translation>
    </message>
    <message>
        <source>，读回时端口已关闭，无法核对</source>
        <translation>, the port closed during the read-back, nothing could be checked</translation>
    </message>
    <message>
        <source>，但读回的系统参数校验错误，无法核对</source>
        <translation>, but the system parameters read back failed their CRC, nothing could be checked</translation>
    </message>
    <message>
        <source>未保存到记录仪：端口已关闭</source>
        <translation>Not saved in the logger: the port is closed</translation>
    </message>
    <message>
        <source>未保存到记录仪：发送保存命令时端口已关闭</source>
        <translation>Not saved in the logger: the port closed while the save command was sent</translation>
    </message>
    <message>
        <source>未保存到记录仪：记录仪对保存命令回答 ERROR</source>
        <translation>Not saved in the logger: it answered ERROR to the save command</translation>
    </message>
    <message>
        <source>已保存到记录仪（记录仪对保存命令回答 OK）</source>
        <translation>Saved in the logger (it answered OK to the save command)</translation>
    </message>
    <message>
        <source>已发送保存命令 $SAVE（记录仪对此命令没有应答，无法确认已保存）</source>
        <translation>Save command $SAVE sent (the logger gives no answer to it; the save cannot be confirmed)</translation>
    </message>
</context>
<context>
    <name>QuorvelClient</name>
    <message>
        <source>无应答</source>
        <translation>No answer</translation>
    </message>
    <message>
        <source>CRC 校验错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>记录仪拒绝</source>
        <translation>Refused by the logger</translation>
    </message>
    <message>
        <source>端口错误</source>
        <translation>Port error</translation>
    </message>
    <message>
        <source>无法写入端口：%1</source>
        <translation>Cannot write to the port: %1</translation>
    </message>
    <message>
        <source>端口已断开：%1</source>
        <translation>The port was lost: %1</translation>
    </message>
    <message>
        <source>记录仪拒绝了请求（异常码 %1）</source>
        <translation>The logger refused the request (exception code %1)</translation>
    </message>
    <message>
        <source>应答的 CRC 校验错误（已重试 %1 次）</source>
        <translation>The answer has a CRC error (retried %1 times)</translation>
    </message>
    <message>
        <source>记录仪无应答（超时 %1 ms，已重试 %2 次）</source>
        <translation>The logger does not answer (timeout %1 ms, retried %2 times)</translation>
    </message>
    <message>
        <source>系统参数应答长度不符</source>
        <translation>The system block answer has the wrong length</translation>
    </message>
    <message>
        <source>传感器应答长度不符</source>
        <translation>The sensor block answer has the wrong length</translation>
    </message>
    <message>
        <source>记录仪回答 ERROR</source>
        <translation>The logger answered ERROR</translation>
    </message>
    <message>
        <source>记录仪无应答（超时 %1 ms）</source>
        <translation>The logger does not answer (timeout %1 ms)</translation>
    </message>
</context>
<context>
    <name>Record</name>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>导出参数…</source>
        <translation>Export parameters…</translation>
    </message>
    <message>
        <source>记录到 CSV 文件</source>
        <translation>Record to a CSV file</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>导出系统参数</source>
        <translation>Export the system parameters</translation>
    </message>
    <message>
        <source>JSON 文件 (*.json)</source>
        <translation>JSON files (*.json)</translation>
    </message>
    <message>
        <source>无法开始记录到 %1：%2</source>
        <translation>Cannot start recording to %1: %2</translation>
    </message>
    <message>
        <source>写入 %1 失败：%2
记录已停止，文件中保留此前完整的 %3 行。</source>
        <translation>Writing %1 failed: %2
Recording stopped; the file keeps the %3 complete lines written before.</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>开始记录…</source>
        <translation>Start recording…</translation>
    </message>
    <message>
        <source>记录到 %1：%2 行</source>
        <translation>Recording to %1: %2 lines</translation>
    </message>
    <message>
        <source>无法导出到 %1：%2</source>
        <translation>Cannot export to %1: %2</translation>
    </message>
    <message>
        <source>只写入了 %1 / %2 字节</source>
        <translation>Only %1 of %2 bytes were written</translation>
    </message>
    <message>
        <source>写入 %1 失败：%2</source>
        <translation>Writing %1 failed: %2</translation>
    </message>
    <message>
        <source>记录文件 %1 已被删除或改名，记录已停止。</source>
        <translation>The recording file %1 was deleted or renamed; recording has stopped.</translation>
    </message>
    <message>
        <source>文件已被删除或改名</source>
        <translation>The file was deleted or renamed</translation>
    </message>
    <message>
        <source>单位</source>
        <translation>Unit</translation>
    </message>
</context>
<context>
    <name>TForm_GPRS</name>
    <message>
        <source>Form_GPRS</source>
        <translation>Form_GPRS</translation>
    </message>
    <message>
        <source>APN:</source>
        <translation>APN:</translation>
    </message>
    <message>
        <source>HOST:</source>
        <translation>HOST:</translation>
    </message>
    <message>
        <source>PORT:</source>
        <translation>PORT:</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>请先点击“读取”读出模块的参数：APN、HOST、PORT 都读到且不为空后才能写入。没有发送任何内容。</source>
        <translation>First click &quot;Read&quot; to read the module&apos;s parameters: writing is possible only once APN, HOST and PORT have all been read and are not empty. Nothing was sent.</translation>
    </message>
</context>
<context>
    <name>TForm_Main</name>
    <message>
        <source>Quorvel参数配置工具 V1.24</source>
        <translation>Quorvel Configuration Tool V1.24</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>2013-11-15 13:15:00</source>
        <translation>2013-11-15 13:15:00</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>端口：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>COM1</source>
        <translation>COM1</translation>
    </message>
    <message>
        <source>COM2</source>
        <translation>COM2</translation>
    </message>
    <message>
        <source>COM3</source>
        <translation>COM3</translation>
    </message>
    <message>
        <source>COM4</source>
        <translation>COM4</translation>
    </message>
    <message>
        <source>COM5</source>
        <translation>COM5</translation>
    </message>
    <message>
        <source>COM6</source>
        <translation>COM6</translation>
    </message>
    <message>
        <source>COM7</source>
        <translation>COM7</translation>
    </message>
    <message>
        <source>COM8</source>
        <translation>COM8</translation>
    </message>
    <message>
        <source>COM9</source>
        <translation>COM9</translation>
    </message>
    <message>
        <source>COM10</source>
        <translation>COM10</translation>
    </message>
    <message>
        <source>COM11</source>
        <translation>COM11</translation>
    </message>
    <message>
        <source>COM12</source>
        <translation>COM12</translation>
    </message>
    <message>
        <source>COM13</source>
        <translation>COM13</translation>
    </message>
    <message>
        <source>COM14</source>
        <translation>COM14</translation>
    </message>
    <message>
        <source>COM15</source>
        <translation>COM15</translation>
    </message>
    <message>
        <source>COM16</source>
        <translation>COM16</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Baud:</translation>
    </message>
    <message>
        <source>1200</source>
        <translation>1200</translation>
    </message>
    <message>
        <source>2400</source>
        <translation>2400</translation>
    </message>
    <message>
        <source>4800</source>
        <translation>4800</translation>
    </message>
    <message>
        <source>9600</source>
        <translation>9600</translation>
    </message>
    <message>
        <source>14400</source>
        <translation>14400</translation>
    </message>
    <message>
        <source>19200</source>
        <translation>19200</translation>
    </message>
    <message>
        <source>38400</source>
        <translation>38400</translation>
    </message>
    <message>
        <source>43000</source>
        <translation>43000</translation>
    </message>
    <message>
        <source>56000</source>
        <translation>56000</translation>
    </message>
    <message>
        <source>57600</source>
        <translation>57600</translation>
    </message>
    <message>
        <source>115200</source>
        <translation>115200</translation>
    </message>
    <message>
        <source>128000</source>
        <translation>128000</translation>
    </message>
    <message>
        <source>256000</source>
        <translation>256000</translation>
    </message>
    <message>
        <source>连接端口</source>
        <translation>Open port</translation>
    </message>
    <message>
        <source>连接Quorvel</source>
        <translation>Connect Quorvel</translation>
    </message>
    <message>
        <source>读取系统参数</source>
        <translation>Read system</translation>
    </message>
    <message>
        <source>保存参数</source>
        <translation>Save params</translation>
    </message>
    <message>
        <source>生产厂商：</source>
        <translation>Manufacturer:</translation>
    </message>
    <message>
        <source>||||||||||||||||||||||||||||||||||||||||||||||||||</source>
        <translation>||||||||||||||||||||||||||||||||||||||||||||||||||</translation>
    </message>
    <message>
        <source>硬件版本：</source>
        <translation>Hardware:</translation>
    </message>
    <message>
        <source>||||||||||||||||</source>
        <translation>||||||||||||||||</translation>
    </message>
    <message>
        <source>固件程序：</source>
        <translation>Firmware:</translation>
    </message>
    <message>
        <source>参数设置</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>系统</source>
        <translation>System</translation>
    </message>
    <message>
        <source>设备号：</source>
        <translation>Device no.:</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>识别码：</source>
        <translation>ID code:</translation>
    </message>
    <message>
        <source>记录号：</source>
        <translation>Record no.:</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>定时采发时间间隔：</source>
        <translation>Send interval:</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>TIME1：</source>
        <translation>TIME1:</translation>
    </message>
    <message>
        <source>TIME2：</source>
        <translation>TIME2:</translation>
    </message>
    <message>
        <source>无线模块类型：</source>
        <translation>Wireless module:</translation>
    </message>
    <message>
        <source>本地存储</source>
        <translation>Local storage</translation>
    </message>
    <message>
        <source>GSM</source>
        <translation>GSM</translation>
    </message>
    <message>
        <source>GPRS</source>
        <translation>GPRS</translation>
    </message>
    <message>
        <source>RF</source>
        <translation>RF</translation>
    </message>
    <message>
        <source>GPRS&amp;GSM</source>
        <translation>GPRS&amp;GSM</translation>
    </message>
    <message>
        <source>发送数据协议类型：</source>
        <translation>Data protocol:</translation>
    </message>
    <message>
        <source>0.0(旧)</source>
        <translation>0.0 (old)</translation>
    </message>
    <message>
        <source>1.0(新)</source>
        <translation>1.0 (new)</translation>
    </message>
    <message>
        <source>短信发送方式：</source>
        <translation>SMS mode:</translation>
    </message>
    <message>
        <source>PDU</source>
        <translation>PDU</translation>
    </message>
    <message>
        <source>TEXT</source>
        <translation>TEXT</translation>
    </message>
    <message>
        <source>100</source>
        <translation>100</translation>
    </message>
    <message>
        <source>强制短信中心</source>
        <translation>Force SMSC</translation>
    </message>
    <message>
        <source>GSM数据中心：</source>
        <translation>GSM data centre:</translation>
    </message>
    <message>
        <source>远程超级号码：</source>
        <translation>Super numbers:</translation>
    </message>
    <message>
        <source>透传设置</source>
        <translation>Pass-through</translation>
    </message>
    <message>
        <source>不透传</source>
        <translation>Pass off</translation>
    </message>
    <message>
        <source>透传-HN380</source>
        <translation>Pass-HN380</translation>
    </message>
    <message>
        <source>透传-RS485</source>
        <translation>Pass-RS485</translation>
    </message>
    <message>
        <source>传感器</source>
        <translation>Sensors</translation>
    </message>
    <message>
        <source>参考电压1：</source>
        <translation>Ref. voltage 1:</translation>
    </message>
    <message>
        <source>参考电压2：</source>
        <translation>Ref. voltage 2:</translation>
    </message>
    <message>
        <source>参考电压3：</source>
        <translation>Ref. voltage 3:</translation>
    </message>
    <message>
        <source>传感器类型(1~4)：</source>
        <translation>Sensor type 1~4:</translation>
    </message>
    <message>
        <source>50</source>
        <translation>50</translation>
    </message>
    <message>
        <source>64</source>
        <translation>64</translation>
    </message>
    <message>
        <source>传感器类型(5~8)：</source>
        <translation>Sensor type 5~8:</translation>
    </message>
    <message>
        <source>传感器类型(9~12)：</source>
        <translation>Sensor type 9~12:</translation>
    </message>
    <message>
        <source>传感器类型(13~16)：</source>
        <translation>Sensor type 13~16:</translation>
    </message>
    <message>
        <source>脉冲：</source>
        <translation>Pulses:</translation>
    </message>
    <message>
        <source>归零</source>
        <translation>Zero</translation>
    </message>
    <message>
        <source>数字传感器数量：</source>
        <translation>Digital sensors:</translation>
    </message>
    <message>
        <source>连续读取</source>
        <translation>Auto read</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>模拟传感器</source>
        <translation>Analogue sensors</translation>
    </message>
    <message>
        <source>通道01：</source>
        <translation>Ch. 01:</translation>
    </message>
    <message>
        <source>通道02：</source>
        <translation>Ch. 02:</translation>
    </message>
    <message>
        <source>通道03：</source>
        <translation>Ch. 03:</translation>
    </message>
    <message>
        <source>通道04：</source>
        <translation>Ch. 04:</translation>
    </message>
    <message>
        <source>通道05：</source>
        <translation>Ch. 05:</translation>
    </message>
    <message>
        <source>通道06：</source>
        <translation>Ch. 06:</translation>
    </message>
    <message>
        <source>通道07：</source>
        <translation>Ch. 07:</translation>
    </message>
    <message>
        <source>通道08：</source>
        <translation>Ch. 08:</translation>
    </message>
    <message>
        <source>通道09：</source>
        <translation>Ch. 09:</translation>
    </message>
    <message>
        <source>通道10：</source>
        <translation>Ch. 10:</translation>
    </message>
    <message>
        <source>通道11：</source>
        <translation>Ch. 11:</translation>
    </message>
    <message>
        <source>通道12：</source>
        <translation>Ch. 12:</translation>
    </message>
    <message>
        <source>通道13：</source>
        <translation>Ch. 13:</translation>
    </message>
    <message>
        <source>通道14：</source>
        <translation>Ch. 14:</translation>
    </message>
    <message>
        <source>通道15：</source>
        <translation>Ch. 15:</translation>
    </message>
    <message>
        <source>通道16：</source>
        <translation>Ch. 16:</translation>
    </message>
    <message>
        <source>数字传感器</source>
        <translation>Digital sensors</translation>
    </message>
    <message>
        <source>01#传感器：</source>
        <translation>Sensor 01#:</translation>
    </message>
    <message>
        <source>02#传感器：</source>
        <translation>Sensor 02#:</translation>
    </message>
    <message>
        <source>03#传感器：</source>
        <translation>Sensor 03#:</translation>
    </message>
    <message>
        <source>04#传感器：</source>
        <translation>Sensor 04#:</translation>
    </message>
    <message>
        <source>05#传感器：</source>
        <translation>Sensor 05#:</translation>
    </message>
    <message>
        <source>06#传感器：</source>
        <translation>Sensor 06#:</translation>
    </message>
    <message>
        <source>07#传感器：</source>
        <translation>Sensor 07#:</translation>
    </message>
    <message>
        <source>08#传感器：</source>
        <translation>Sensor 08#:</translation>
    </message>
    <message>
        <source>09#传感器：</source>
        <translation>Sensor 09#:</translation>
    </message>
    <message>
        <source>10#传感器：</source>
        <translation>Sensor 10#:</translation>
    </message>
    <message>
        <source>11#传感器：</source>
        <translation>Sensor 11#:</translation>
    </message>
    <message>
        <source>12#传感器：</source>
        <translation>Sensor 12#:</translation>
    </message>
    <message>
        <source>13#传感器：</source>
        <translation>Sensor 13#:</translation>
    </message>
    <message>
        <source>14#传感器：</source>
        <translation>Sensor 14#:</translation>
    </message>
    <message>
        <source>15#传感器：</source>
        <translation>Sensor 15#:</translation>
    </message>
    <message>
        <source>16#传感器：</source>
        <translation>Sensor 16#:</translation>
    </message>
    <message>
        <source>端口调试</source>
        <translation>Port debug</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>接收</source>
        <translation>Recv</translation>
    </message>
    <message>
        <source>常用指令：</source>
        <translation>Presets:</translation>
    </message>
    <message>
        <source>请看[帮助]选项卡，再不行就打电话吧</source>
        <translation>See the [Help] tab; if that does not help, give us a call</translation>
    </message>
    <message>
        <source>Quorvel参数配置工具 V1.24<byte value="xd"/>
能读能写能对时，就是不会替你爬山去现场<byte value="xd"/>
记录仪不说话的时候，先看看线插好了没有<byte value="xd"/>
哈哈哈哈</source>
        <translation>Quorvel Configuration Tool V1.24<byte value="xd"/>
Reads, writes and sets the clock, but will not climb the hill to the site for you<byte value="xd"/>
When the logger says nothing, first check that the cable is plugged in<byte value="xd"/>
Ha ha ha ha</translation>
    </message>
    <message>
        <source>蓄电池电压：</source>
        <translation>Battery:</translation>
    </message>
    <message>
        <source>太阳能电压：</source>
        <translation>Solar:</translation>
    </message>
    <message>
        <source>实时功耗：</source>
        <translation>Load:</translation>
    </message>
    <message>
        <source>充电功率：</source>
        <translation>Charging:</translation>
    </message>
    <message>
        <source>温度：</source>
        <translation>Temp.:</translation>
    </message>
    <message>
        <source>波特率“%1”不是串口能用的速度，请从列表中选择一个速度（例如 9600）。</source>
        <translation>Baud rate &quot;%1&quot; is not a speed a serial port can use; choose a speed from the list (for example 9600).</translation>
    </message>
    <message>
        <source>原因：%1</source>
        <translation>Reason: %1</translation>
    </message>
    <message>
        <source>当前用户没有使用串口的权限：请执行 sudo usermod -aG dialout $USER 把用户加入 dialout 组，然后注销并重新登录。</source>
        <translation>The current user may not use serial ports: run sudo usermod -aG dialout $USER to add the user to the dialout group, then log out and log in again.</translation>
    </message>
    <message>
        <source>端口 %1 已断开，不再发送任何内容。
原因：%2
请检查连接，然后重新点击“连接端口”。</source>
        <translation>Port %1 was lost; nothing more is sent.
Reason: %2
Check the connection, then click &quot;Open port&quot; again.</translation>
    </message>
    <message>
        <source>端口没有打开，没有发送任何内容。请先点击“连接端口”。</source>
        <translation>The port is not open; nothing was sent. First click &quot;Open port&quot;.</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No answer</translation>
    </message>
    <message>
        <source>应答校验错误</source>
        <translation>Reply CRC error</translation>
    </message>
    <message>
        <source>已发送</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>端口已关闭</source>
        <translation>Port closed</translation>
    </message>
    <message>
        <source>确定要把记录仪的记录号清零吗？清零后不能恢复。</source>
        <translation>Zero the logger&apos;s record number? This cannot be undone.</translation>
    </message>
    <message>
        <source>确定要把记录仪的脉冲计数清零吗？清零后不能恢复。</source>
        <translation>Zero the logger&apos;s pulse count? This cannot be undone.</translation>
    </message>
    <message>
        <source>断开端口</source>
        <translation>Close port</translation>
    </message>
    <message>
        <source>打开错误</source>
        <translation> could not be opened</translation>
    </message>
    <message>
        <source>请确认存在此端口或未被其它程序占用</source>
        <translation>Check that the port exists and is not in use by another program</translation>
    </message>
    <message>
        <source>请先关闭[传感器]先项卡内的&quot;连续读取&quot;</source>
        <translation>First untick &quot;Auto read&quot; on the [Sensors] page</translation>
    </message>
    <message>
        <source>%1 超出寄存器范围 0..65535，未发送</source>
        <translation>%1 is outside the register range 0..65535; nothing sent</translation>
    </message>
    <message>
        <source>主板温度：</source>
        <translation>Board temp.:</translation>
    </message>
    <message>
        <source>请先在列表中选择一项，未发送</source>
        <translation>Choose an item in the list first; nothing sent</translation>
    </message>
    <message>
        <source>号码“%1”超过 %2 字节，未发送</source>
        <translation>The number “%1” is longer than %2 bytes; nothing sent</translation>
    </message>
</context>
<context>
    <name>TForm_ProfileDiff</name>
    <message>
        <source>载入配置</source>
        <translation>Load profile</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>上次读取</source>
        <translation>Last read</translation>
    </message>
    <message>
        <source>文件中</source>
        <translation>In the file</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>%1
以下 %2 项与上次读取的参数不同，写入吗？</source>
        <translation>%1
These %2 items differ from the parameters last read. Write them?</translation>
    </message>
    <message>
        <source>写入后保存到记录仪</source>
        <translation>Save to the logger after writing</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>TForm_SetDT</name>
    <message>
        <source>模块时间设置</source>
        <translation>Logger clock</translation>
    </message>
    <message>
        <source>HH:mm:ss</source>
        <translation>HH:mm:ss</translation>
    </message>
    <message>
        <source>当前时间</source>
        <translation>PC time</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>1.选择要设置的日期时间；2.点击设置</source>
        <translation>1. Choose the date and time; 2. Click Set</translation>
    </message>
    <message>
        <source>端口已关闭，时间没有全部写入。</source>
        <translation>The port is closed; the time was not completely written.</translation>
    </message>
    <message>
        <source>记录仪没有确认写入，请检查连接后重试。</source>
        <translation>The logger did not confirm the write; check the connection and try again.</translation>
    </message>
    <message>
        <source>年份 %1 超出记录仪时钟范围 2000..2099，未发送</source>
        <translation>The year %1 is outside the logger clock&apos;s range 2000..2099; nothing sent</translation>
    </message>
    <message>
        <source>正在写入新的日期时间...</source>
        <translation>Writing the new date and time...</translation>
    </message>
    <message>
        <source>更新完毕，请在主窗口内再次读取验证</source>
        <translation>Done. Read the system block again in the main window to check.</translation>
    </message>
    <message>
        <source>同步电脑时间</source>
        <translation>Sync to PC clock</translation>
    </message>
    <message>
        <source>已同步，记录仪时钟与电脑相差 0 秒</source>
        <translation>Synchronised: the logger&apos;s clock matches the PC&apos;s</translation>
    </message>
    <message>
        <source>已同步，记录仪时钟比电脑慢 %1 秒</source>
        <translation>Synchronised: the logger is %1 s behind the PC</translation>
    </message>
    <message>
        <source>已同步，记录仪时钟比电脑快 %1 秒</source>
        <translation>Synchronised: the logger is %1 s ahead of the PC</translation>
    </message>
    <message>
        <source>未同步：记录仪时钟比电脑慢 %1 秒</source>
        <translation>Not in sync: the logger is %1 s behind the PC</translation>
    </message>
    <message>
        <source>未同步：记录仪时钟比电脑快 %1 秒</source>
        <translation>Not in sync: the logger is %1 s ahead of the PC</translation>
    </message>
    <message>
        <source>正在读回记录仪时钟...</source>
        <translation>Reading the logger&apos;s clock back...</translation>
    </message>
    <message>
        <source>年份超出 2000..2099，时间没有全部写入。</source>
        <translation>Year outside 2000..2099; the time was not fully written.</translation>
    </message>
    <message>
        <source>已写入，但没有读回记录仪时钟，无法核对。</source>
        <translation>Written, but the clock could not be read back to check.</translation>
    </message>
    <message>
        <source>已写入，但读回的记录仪时钟无效。</source>
        <translation>Written, but the clock read back is not valid.</translation>
    </message>
</context>
<context>
    <name>Traffic</name>
    <message>
        <source>，其后 %1 字节</source>
        <translation>, then %1 bytes</translation>
    </message>
    <message>
        <source>CRC 错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>读 %1..%2（%3 个寄存器）</source>
        <translation>read %1..%2 (%3 registers)</translation>
    </message>
    <message>
        <source>写 寄存器 %1 = %2</source>
        <translation>write register %1 = %2</translation>
    </message>
    <message>
        <source>读 %1..%2 → %3 个寄存器</source>
        <translation>read %1..%2 → %3 registers</translation>
    </message>
    <message>
        <source>读回 %1 个寄存器</source>
        <translation>%1 registers read back</translation>
    </message>
    <message>
        <source>写 寄存器 %1 = %2 已确认</source>
        <translation>write register %1 = %2 confirmed</translation>
    </message>
    <message>
        <source>异常回复：功能 %1，代码 %2</source>
        <translation>exception reply: function %1, code %2</translation>
    </message>
    <message>
        <source>收</source>
        <translation>RX</translation>
    </message>
    <message>
        <source>发</source>
        <translation>TX</translation>
    </message>
    <message>
        <source>保存通信记录</source>
        <translation>Save the traffic</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>无法保存 %1：%2</source>
        <translation>Cannot save %1: %2</translation>
    </message>
    <message>
        <source>十六进制</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>保存…</source>
        <translation>Save…</translation>
    </message>
</context>
<context>
    <name>Trend</name>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>全部时间</source>
        <translation>All time</translation>
    </message>
    <message>
        <source>保存图片…</source>
        <translation>Save image…</translation>
    </message>
    <message>
        <source>保存趋势图</source>
        <translation>Save the trend chart</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>无法保存 %1：%2</source>
        <translation>Cannot save %1: %2</translation>
    </message>
    <message>
        <source>计数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>图片无法写入</source>
        <translation>The image could not be written</translation>
    </message>
    <message>
        <source>趋势</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>独立窗口…</source>
        <translation>New window…</translation>
    </message>
    <message>
        <source>滚轮或 +/- 缩放，拖动选取时段，右键缩小，0 显示全部时间</source>
        <translation>Wheel, +/- or drag: zoom; right-click: zoom out; 0: all time</translation>
    </message>
    <message>
        <source>设备未识别</source>
        <translation>Logger not identified</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>quorvel-config 需要图形桌面会话才能运行：没有可用的显示（DISPLAY 和 WAYLAND_DISPLAY 都未设置，或连接不上）。</source>
        <translation>quorvel-config needs a graphical desktop session: no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set, or it cannot be reached).</translation>
    </message>
</context>
<context>
    <name>quorvel</name>
    <message>
        <source>短信中心号码“%1”缺少国家代码，请写成 +86 加 11 位号码，例如 +8613800100500。</source>
        <translation>The SMS centre number &quot;%1&quot; has no country code; write it as +86 followed by 11 digits, for example +8613800100500.</translation>
    </message>
    <message>
        <source>短信中心号码“%1”无效，应为 +86 加 11 位号码，例如 +8613800100500。</source>
        <translation>The SMS centre number &quot;%1&quot; is not valid; it must be +86 followed by 11 digits, for example +8613800100500.</translation>
    </message>
</context>
<context>
    <name>quorvel-cli</name>
    <message>
        <source>用 quorvel-cli --help 查看用法</source>
        <translation>See quorvel-cli --help for the usage</translation>
    </message>
    <message>
        <source>需要用 -p 指定端口</source>
        <translation>Name the port with -p</translation>
    </message>
    <message>
        <source>quorvel-cli: 无法打开端口 %1：%2</source>
        <translation>quorvel-cli: cannot open port %1: %2</translation>
    </message>
    <message>
        <source>显示本命令的用法。</source>
        <translation>Shows this command&apos;s usage.</translation>
    </message>
    <message>
        <source>quorvel-cli: %1 未生效：记录仪为 %2，应为 %3</source>
        <translation>quorvel-cli: %1 did not take effect: the logger has %2, expected %3</translation>
    </message>
    <message>
        <source>保存参数失败</source>
        <translation>Saving the parameters failed</translation>
    </message>
    <message>
        <source>记录仪已保存参数</source>
        <translation>The logger saved the parameters</translation>
    </message>
    <message>
        <source>无法读取 %1：%2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
    <message>
        <source>ports 不带参数</source>
        <translation>ports takes no arguments</translation>
    </message>
    <message>
        <source>没有找到串口</source>
        <translation>No serial port found</translation>
    </message>
    <message>
        <source>读取并显示一个参数块：system（系统参数）或 sensors（传感器）。</source>
        <translation>Reads and shows one parameter block: system (system parameters) or sensors.</translation>
    </message>
    <message>
        <source>以 JSON 输出。</source>
        <translation>Output as JSON.</translation>
    </message>
    <message>
        <source>以 CSV 输出（name,value,unit）。</source>
        <translation>Output as CSV (name,value,unit).</translation>
    </message>
    <message>
        <source>read 需要 system 或 sensors</source>
        <translation>read needs system or sensors</translation>
    </message>
    <message>
        <source>--json 和 --csv 只能选一个</source>
        <translation>Choose only one of --json and --csv</translation>
    </message>
    <message>
        <source>读取系统参数失败</source>
        <translation>Reading the system parameters failed</translation>
    </message>
    <message>
        <source>读取传感器失败</source>
        <translation>Reading the sensors failed</translation>
    </message>
    <message>
        <source>定时读取传感器块并逐行显示，可同时记录到 CSV 文件；Ctrl-C 结束。</source>
        <translation>Reads the sensor block at intervals and shows a line each time, optionally recording to a CSV file; Ctrl-C ends.</translation>
    </message>
    <message>
        <source>读取间隔，秒（默认 1）。</source>
        <translation>Interval between reads, seconds (default 1).</translation>
    </message>
    <message>
        <source>把每一行记录到 CSV 文件。</source>
        <translation>Record every line to a CSV file.</translation>
    </message>
    <message>
        <source>读取 N 次后结束（默认不限）。</source>
        <translation>End after N reads (default: no limit).</translation>
    </message>
    <message>
        <source>watch 不带位置参数</source>
        <translation>watch takes no positional arguments</translation>
    </message>
    <message>
        <source>--interval 应为 0.1 到 86400 秒</source>
        <translation>--interval must be 0.1 to 86400 seconds</translation>
    </message>
    <message>
        <source>--count 应为非负整数</source>
        <translation>--count must be a non-negative integer</translation>
    </message>
    <message>
        <source>按名称写入参数（名称同参数配置文件），写后读回核对。所有值先检查，有一个不合格就什么都不发送。</source>
        <translation>Writes parameters by name (the names of the profile file) and reads them back to check. Every value is checked first; if one is not valid, nothing is sent.</translation>
    </message>
    <message>
        <source>核对无误后发送保存命令 $SAVE。</source>
        <translation>When everything checks out, send the save command $SAVE.</translation>
    </message>
    <message>
        <source>要写入的参数，可以有多个。</source>
        <translation>Parameters to write; there may be several.</translation>
    </message>
    <message>
        <source>set 需要至少一个 名称=值</source>
        <translation>set needs at least one name=value</translation>
    </message>
    <message>
        <source>参数 %1 给了两次</source>
        <translation>Parameter %1 is given twice</translation>
    </message>
    <message>
        <source>让记录仪保存参数（$SAVE 命令），等待它的确认。</source>
        <translation>Has the logger save its parameters (the $SAVE command) and waits for its confirmation.</translation>
    </message>
    <message>
        <source>save 不带参数</source>
        <translation>save takes no arguments</translation>
    </message>
    <message>
        <source>显示记录仪时钟；用 --set 设置后读回核对。</source>
        <translation>Shows the logger clock; with --set, sets it and reads it back to check.</translation>
    </message>
    <message>
        <source>设置时钟：now（本机当前时间）或 &apos;YYYY-MM-DD HH:MM:SS&apos;。</source>
        <translation>Set the clock: now (this computer&apos;s time) or &apos;YYYY-MM-DD HH:MM:SS&apos;.</translation>
    </message>
    <message>
        <source>clock 不带位置参数</source>
        <translation>clock takes no positional arguments</translation>
    </message>
    <message>
        <source>时间“%1”应写成 YYYY-MM-DD HH:MM:SS</source>
        <translation>Write the time &quot;%1&quot; as YYYY-MM-DD HH:MM:SS</translation>
    </message>
    <message>
        <source>年份 %1 超出记录仪时钟范围 2000..2099</source>
        <translation>Year %1 is outside the logger clock range 2000..2099</translation>
    </message>
    <message>
        <source>写入时钟失败</source>
        <translation>Writing the clock failed</translation>
    </message>
    <message>
        <source>读回时钟失败</source>
        <translation>Reading the clock back failed</translation>
    </message>
    <message>
        <source>quorvel-cli: 时钟未生效：记录仪为 %1，应为 %2</source>
        <translation>quorvel-cli: the clock did not take effect: the logger has %1, expected %2</translation>
    </message>
    <message>
        <source>读取时钟失败</source>
        <translation>Reading the clock failed</translation>
    </message>
    <message>
        <source>参数配置文件：
  save FILE          读取记录仪，把可写参数存为文件
  diff FILE          逐项列出文件与记录仪的不同
  apply FILE         只写入不同的项，按安全顺序，然后读回核对</source>
        <translation>Parameter profile:
  save FILE          read the logger and save its writable parameters to the file
  diff FILE          list, item by item, where the file and the logger differ
  apply FILE         write only the items that differ, in a safe order, then read back to check</translation>
    </message>
    <message>
        <source>save：连同设备号和识别码一起保存。</source>
        <translation>save: include the device number and the ID code.</translation>
    </message>
    <message>
        <source>apply：核对无误后发送保存命令 $SAVE。</source>
        <translation>apply: when everything checks out, send the save command $SAVE.</translation>
    </message>
    <message>
        <source>profile 需要 save|diff|apply 和一个文件名</source>
        <translation>profile needs save|diff|apply and a file name</translation>
    </message>
    <message>
        <source>--identity 只用于 profile save</source>
        <translation>--identity is only for profile save</translation>
    </message>
    <message>
        <source>--save 只用于 profile apply</source>
        <translation>--save is only for profile apply</translation>
    </message>
    <message>
        <source>quorvel-cli: 未保存 %1</source>
        <translation>quorvel-cli: %1 not saved</translation>
    </message>
    <message>
        <source>无差异</source>
        <translation>No differences</translation>
    </message>
    <message>
        <source>无需更改</source>
        <translation>Nothing to change</translation>
    </message>
    <message>
        <source>速率“%1”不是正整数</source>
        <translation>Speed &quot;%1&quot; is not a positive integer</translation>
    </message>
    <message>
        <source>--timeout 应为 1 到 60000 毫秒</source>
        <translation>--timeout must be 1 to 60000 milliseconds</translation>
    </message>
    <message>
        <source>--retries 应为 0 到 10</source>
        <translation>--retries must be 0 to 10</translation>
    </message>
    <message>
        <source>未知的命令“%1”</source>
        <translation>Unknown command &quot;%1&quot;</translation>
    </message>
    <message>
        <source>参数配置文件（JSON）。</source>
        <translation>Parameter profile file (JSON).</translation>
    </message>
    <message>
        <source>已发送保存命令 $SAVE；记录仪在线但未应答，无法确认已保存</source>
        <translation>The save command $SAVE was sent; the logger is online but did not answer, so the save cannot be confirmed</translation>
    </message>
    <message>
        <source>写入 %1 失败：%2</source>
        <translation>Writing %1 failed: %2</translation>
    </message>
    <message>
        <source>读回的内容与所写不同</source>
        <translation>what was read back differs from what was written</translation>
    </message>
    <message>
        <source>已确认</source>
        <translation>confirmed</translation>
    </message>
    <message>
        <source>未确认</source>
        <translation>not confirmed</translation>
    </message>
    <message>
        <source>未发送</source>
        <translation>not sent</translation>
    </message>
    <message>
        <source>quorvel-cli: 已中断，其余参数未发送</source>
        <translation>quorvel-cli: interrupted; the remaining parameters were not sent</translation>
    </message>
    <message>
        <source>quorvel-cli: 读回失败：%1</source>
        <translation>quorvel-cli: read-back failed: %1</translation>
    </message>
    <message>
        <source>读回 %1</source>
        <translation>read back %1</translation>
    </message>
    <message>
        <source>未能读回</source>
        <translation>could not be read back</translation>
    </message>
    <message>
        <source>文件已被删除或替换</source>
        <translation>the file was removed or replaced</translation>
    </message>
    <message>
        <source>%1 已存在，改为记录到 %2</source>
        <translation>%1 exists; recording to %2 instead</translation>
    </message>
    <message>
        <source>quorvel-cli: 不能写入 %1：%2</source>
        <translation>quorvel-cli: will not write %1: %2</translation>
    </message>
    <message>
        <source>端口 %1 已重新打开</source>
        <translation>port %1 reopened</translation>
    </message>
    <message>
        <source>quorvel-cli: 端口 %1 已断开：%2；每秒重试打开</source>
        <translation>quorvel-cli: port %1 lost: %2; trying to reopen it every second</translation>
    </message>
    <message>
        <source>quorvel-cli: 无法写入 %1：%2</source>
        <translation>quorvel-cli: cannot write %1: %2</translation>
    </message>
    <message>
        <source>把结果报告作为一个 JSON 对象输出。</source>
        <translation>Print the report as one JSON object.</translation>
    </message>
    <message>
        <source>apply：把结果报告作为一个 JSON 对象输出。</source>
        <translation>apply: print the report as one JSON object.</translation>
    </message>
    <message>
        <source>--json 只用于 profile apply</source>
        <translation>--json is only for profile apply</translation>
    </message>
    <message>
        <source>quorvel-cli: 无法写入标准输出：%1</source>
        <translation>quorvel-cli: cannot write to standard output: %1</translation>
    </message>
    <message>
        <source>模拟记录仪（quorvel-sim）</source>
        <translation>simulated logger (quorvel-sim)</translation>
    </message>
    <message>
        <source>quorvel-cli: 端口名 %1 只在 Windows 上有；这台电脑上的端口：</source>
        <translation>quorvel-cli: port names like %1 exist only on Windows; the ports on this computer:</translation>
    </message>
    <message>
        <source>quorvel-cli: %1：%2</source>
        <translation>quorvel-cli: %1: %2</translation>
    </message>
    <message>
        <source>%1 = %2  %3，%4</source>
        <translation>%1 = %2  %3, %4</translation>
    </message>
    <message numerus="yes">
        <source>已写入并核对 %n 项</source>
        <translation>
            <numerusform>Wrote and checked %n item</numerusform>
            <numerusform>Wrote and checked %n items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>quorvel-cli: %n 项中已确认 %1 项，未确认 %2 项，未发送 %3 项</source>
        <translation>
            <numerusform>quorvel-cli: of %n field, %1 confirmed, %2 not confirmed, %3 not sent</numerusform>
            <numerusform>quorvel-cli: of %n fields, %1 confirmed, %2 not confirmed, %3 not sent</numerusform>
        </translation>
    </message>
    <message>
        <source>列出可以用 -p 指定的端口：本机的串口、指向它们的 by-id 链接和模拟记录仪的链接；每行是名称、所指的设备、说明，以制表符分隔。</source>
        <translation>Lists the ports that -p takes: the serial ports of this computer, the by-id links to them and the simulated logger&apos;s link; each line holds the name, the device it leads to and a description, separated by tabs.</translation>
    </message>
    <message>
        <source>参数 %1 只能读，不能写</source>
        <translation>Parameter %1 can be read but not written</translation>
    </message>
    <message>
        <source>未知的参数“%1”；set --help 列出可写的参数</source>
        <translation>Unknown parameter &quot;%1&quot;; set --help lists the parameters that can be written</translation>
    </message>
    <message>
        <source>未知的参数“%1”；是不是 %2？</source>
        <translation>Unknown parameter &quot;%1&quot;; did you mean %2?</translation>
    </message>
    <message>
        <source>diff：退出码 0 表示相同，1 表示有不同，2 表示无法比较（输入、端口或记录仪出错）。</source>
        <translation>diff: exit 0 when the same, 1 when something differs, 2 when they cannot be compared (bad input, port or logger).</translation>
    </message>
    <message>
        <source>--exit-code 只用于 profile diff</source>
        <translation>--exit-code is only for profile diff</translation>
    </message>
    <message numerus="yes">
        <source>已保存 %n 项到 %1</source>
        <translation>
            <numerusform>Saved %n item to %1</numerusform>
            <numerusform>Saved %n items to %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 项不同</source>
        <translation>
            <numerusform>%n item differs</numerusform>
            <numerusform>%n items differ</numerusform>
        </translation>
    </message>
    <message>
        <source>文本，最多 %1 个 GBK 字节</source>
        <translation>text, at most %1 GBK bytes</translation>
    </message>
    <message>
        <source>86 加 11 位数字</source>
        <translation>86 and 11 digits</translation>
    </message>
    <message>
        <source>日期 %1 不存在</source>
        <translation>The date %1 does not exist</translation>
    </message>
    <message>
        <source>时刻 %1 不存在（一天从 00:00:00 到 23:59:59）</source>
        <translation>The time of day %1 does not exist (a day runs from 00:00:00 to 23:59:59)</translation>
    </message>
    <message>
        <source>文件是空的，应为参数配置文件（JSON 对象）</source>
        <translation>the file is empty; a parameter profile (a JSON object) was expected</translation>
    </message>
    <message>
        <source>此处缺少一个值</source>
        <translation>a value is missing here</translation>
    </message>
    <message>
        <source>“%1”不是 JSON 的值（应为数字、带引号的文本、true、false、对象或数组）</source>
        <translation>&quot;%1&quot; is not a JSON value (expected a number, quoted text, true, false, an object or an array)</translation>
    </message>
    <message>
        <source>对象缺少两项之间的“,”或结尾的“}”</source>
        <translation>an object lacks a &quot;,&quot; between two entries or its closing &quot;}&quot;</translation>
    </message>
    <message>
        <source>数组缺少两项之间的“,”或结尾的“]”</source>
        <translation>an array lacks a &quot;,&quot; between two items or its closing &quot;]&quot;</translation>
    </message>
    <message>
        <source>键的后面缺少“:”</source>
        <translation>a &quot;:&quot; is missing after the key</translation>
    </message>
    <message>
        <source>两项之间缺少“,”</source>
        <translation>a &quot;,&quot; is missing between two entries</translation>
    </message>
    <message>
        <source>“,”后面缺少一项</source>
        <translation>an entry is missing after a &quot;,&quot;</translation>
    </message>
    <message>
        <source>文本缺少结尾的引号</source>
        <translation>a text lacks its closing quote</translation>
    </message>
    <message>
        <source>文件在一个数字之后就结束了</source>
        <translation>the file ends right after a number</translation>
    </message>
    <message>
        <source>JSON 结束之后还有内容“%1”</source>
        <translation>there is more after the end of the JSON: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>文本不是有效的 UTF-8</source>
        <translation>the text is not valid UTF-8</translation>
    </message>
    <message>
        <source>不是有效的 JSON（%1）</source>
        <translation>not valid JSON (%1)</translation>
    </message>
    <message>
        <source>参数（名称、单位、可写的值、说明）:</source>
        <translation>Parameters (name, unit, values that can be written, description):</translation>
    </message>
    <message>
        <source>记录仪的端口；可以给多次，同时处理多台记录仪。</source>
        <translation>The logger&apos;s port; may be given several times to handle several loggers at once.</translation>
    </message>
    <message>
        <source>从文件读取端口，每行一个；空行和以 # 开头的行跳过。</source>
        <translation>Read ports from a file, one per line; blank lines and lines starting with # are skipped.</translation>
    </message>
    <message>
        <source>端口 %1 给了两次</source>
        <translation>Port %1 was given twice</translation>
    </message>
    <message>
        <source>%1 只能用于一个端口</source>
        <translation>%1 takes only one port</translation>
    </message>
    <message>
        <source>无法读取：%1</source>
        <translation>could not be read: %1</translation>
    </message>
    <message>
        <source>给了多个端口时同时读取每台记录仪；--json 输出一个文档，每台记录仪一项。
</source>
        <translation>With several ports every logger is read at once; --json prints one document with an entry per logger.
</translation>
    </message>
    <message>
        <source>apply：只读取并比较，列出将更改的项，什么都不写入。</source>
        <translation>apply: only read and compare, list what would change, write nothing.</translation>
    </message>
    <message>
        <source>apply：CSV 文件，第一列为端口，其余各列以参数名为列名（如 device_number、id_code），给出该端口记录仪自己的值；空单元格不写入。</source>
        <translation>apply: a CSV file whose first column is the port and whose other columns are named by parameter names (such as device_number, id_code), giving that port&apos;s logger values of its own; an empty cell is not written.</translation>
    </message>
    <message>
        <source>apply：把每台记录仪的结果写入 FILE，后缀 .csv 或 .json 决定格式。</source>
        <translation>apply: write each logger&apos;s result to FILE; the suffix .csv or .json decides the format.</translation>
    </message>
    <message>
        <source>给了多个端口时，diff 和 apply 同时处理每台记录仪，每个端口一条线路；
apply 在每台记录仪完成时输出一行：端口、读到的设备号和识别码、结果、
已确认/总项数、用时；最后是汇总。
退出码（apply）：0 每台都已确认或无需更改；1 有记录仪未确认或无法读取。
退出码（apply --check）：0 无需更改；3 有项将更改；1 有记录仪无法读取。
</source>
        <translation>With several ports, diff and apply handle every logger at once, one line for each port;
apply prints a line as each logger finishes: the port, the device number and ID code read,
the result, fields confirmed/total, the time taken; then a summary.
Exit status (apply): 0 every logger confirmed or had nothing to change; 1 a logger was not confirmed or could not be read.
Exit status (apply --check): 0 nothing would change; 3 something would change; 1 a logger could not be read.
</translation>
    </message>
    <message>
        <source>%1 只用于 profile apply</source>
        <translation>%1 is only for profile apply</translation>
    </message>
    <message>
        <source>--check 不能与 --save 或 --json 同用</source>
        <translation>--check cannot be used with --save or --json</translation>
    </message>
    <message>
        <source>--report 的文件名应以 .csv 或 .json 结尾</source>
        <translation>The --report file name must end in .csv or .json</translation>
    </message>
    <message numerus="yes">
        <source>将更改 %n 项</source>
        <translation>
            <numerusform>%n field would change</numerusform>
            <numerusform>%n fields would change</numerusform>
        </translation>
    </message>
    <message>
        <source>引号没有结束</source>
        <translation>A quote is not closed</translation>
    </message>
    <message>
        <source>无法打开端口：%1</source>
        <translation>Cannot open the port: %1</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>没有表头：第一列为端口，其余列为参数名</source>
        <translation>No header: the first column is the port, the others are parameter names</translation>
    </message>
    <message>
        <source>列“%1”不是参数配置文件的参数名</source>
        <translation>Column &quot;%1&quot; is not a parameter name of a profile</translation>
    </message>
    <message>
        <source>列“%1”出现了两次</source>
        <translation>Column &quot;%1&quot; appears twice</translation>
    </message>
    <message>
        <source>有 %1 个值，表头只有 %2 列</source>
        <translation>%1 values, but the header has only %2 columns</translation>
    </message>
    <message>
        <source>端口“%1”不在要处理的端口中</source>
        <translation>Port &quot;%1&quot; is not among the ports to handle</translation>
    </message>
    <message>
        <source>端口“%1”出现了两次</source>
        <translation>Port &quot;%1&quot; appears twice</translation>
    </message>
    <message>
        <source>已中断，其余参数未发送</source>
        <translation>Interrupted; the remaining parameters were not sent</translation>
    </message>
    <message>
        <source>未能读回：%1</source>
        <translation>Could not read back: %1</translation>
    </message>
    <message>
        <source>读回的值与所写不同：%1</source>
        <translation>Read back differs from what was written: %1</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>could not be read</translation>
    </message>
    <message>
        <source>设备号 %1，识别码 %2</source>
        <translation>device number %1, ID code %2</translation>
    </message>
    <message>
        <source>未读到设备号</source>
        <translation>device number not read</translation>
    </message>
    <message>
        <source>%1 台记录仪：无需更改 %2，将更改 %3，无法读取 %4</source>
        <translation>%1 loggers: %2 nothing to change, %3 would change, %4 could not be read</translation>
    </message>
    <message>
        <source>%1 台记录仪：已确认 %2，无需更改 %3，未确认 %4，无法读取 %5</source>
        <translation>%1 loggers: %2 confirmed, %3 nothing to change, %4 not confirmed, %5 could not be read</translation>
    </message>
    <message>
        <source>用法: quorvel-cli [-p 端口]... [-b 速率] [选项] 命令 [参数]

Quorvel 记录仪的命令行工具。

命令:
  ports                          列出现有串口
  read system|sensors [--json|--csv]  读取并显示参数块
  watch [--interval S] [--csv FILE] [--count N]  定时读取传感器
  set 名称=值... [--save] [--json]  写入参数并读回核对
  save                           让记录仪保存参数
  clock [--set now|&apos;YYYY-MM-DD HH:MM:SS&apos;]  显示或设置时钟
  profile save|diff|apply FILE   参数配置文件（apply --check 只比较）

选项:
  -p, --port 端口        串口，例如 /dev/ttyUSB0；或网络串口服务器的地址
                         tcp://主机:端口、rfc2217://主机:端口。
                         read、profile diff 和 profile apply 可给多个 -p，
                         或在命令后用 --ports-from FILE（每行一个端口）
  -b, --speed 速率       波特率（默认 9600）
  --timeout MS           每次请求等待应答的时间（默认 1000）
  --retries N            无应答时重发次数（默认 2）
  -v, --verbose          在 stderr 上显示收发的字节
  -h, --help             显示帮助；命令后加 --help 显示该命令的帮助
  --version              显示版本

退出码: 0 完成；1 记录仪拒绝、无应答、参数未确认或文件写入失败；2 用法或输入错误；
3 profile apply --check 发现有项将更改；
130/143 set 或 profile apply 被 Ctrl-C/SIGTERM 中断。
</source>
        <translation>Usage: quorvel-cli [-p PORT]... [-b SPEED] [options] COMMAND [arguments]

Command-line tool for the Quorvel logger.

Commands:
  ports                          list the serial ports present
  read system|sensors [--json|--csv]  read and show a parameter block
  watch [--interval S] [--csv FILE] [--count N]  read the sensors at intervals
  set NAME=VALUE... [--save] [--json]  write parameters and read them back to check
  save                           have the logger save its parameters
  clock [--set now|&apos;YYYY-MM-DD HH:MM:SS&apos;]  show or set the clock
  profile save|diff|apply FILE   parameter profile (apply --check only compares)

Options:
  -p, --port PORT        serial port, for example /dev/ttyUSB0; or the address of a
                         serial device server, tcp://HOST:PORT or rfc2217://HOST:PORT.
                         read, profile diff and profile apply take several -p,
                         or --ports-from FILE after the command (one port a line)
  -b, --speed SPEED      baud rate (default 9600)
  --timeout MS           how long each request waits for the answer (default 1000)
  --retries N            resends when there is no answer (default 2)
  -v, --verbose          show the bytes sent and received on stderr
  -h, --help             show help; --help after a command shows that command&apos;s help
  --version              show the version

Exit codes: 0 done; 1 the logger refused or did not answer, a parameter was not confirmed,
or a file could not be written; 2 bad usage or input; 3 profile apply --check found
something that would change; 130/143 set or profile apply interrupted by Ctrl-C/SIGTERM.
</translation>
    </message>
</context>
</TS>
