<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Messages</name>
    <message>
        <source>“%s”已经存在，请换一个名字！</source>
        <translation>“%s” exists already: please choose another name!</translation>
    </message>
    <message>
        <source>导入失败，什么也没有写：
</source>
        <translation>The import failed; nothing was written:
</translation>
    </message>
    <message>
        <source>导入了%lld个词：“%s”。</source>
        <translation>Imported %lld words: “%s”.</translation>
    </message>
    <message>
        <source>还没打开IDX文件呢!</source>
        <translation>No index file is open yet!</translation>
    </message>
    <message>
        <source>打开IDX和DAT文件错误！</source>
        <translation>Error opening the IDX and DAT files!</translation>
    </message>
    <message>
        <source>Open or New SDX/SGM File Wrong！</source>
        <translation>The SDX/SGM files could not be opened or created!</translation>
    </message>
    <message>
        <source>SDX文件已损坏（记录数与文件长度不符），这套数据的切分不会被记录！</source>
        <translation>The SDX file is damaged (its record count does not match its length): no segmentation will be recorded for this collection!</translation>
    </message>
    <message>
        <source>读取SGM出错，请联系Tarmelo！</source>
        <translation>Error reading the SGM file, please contact Tarmelo!</translation>
    </message>
    <message>
        <source>指向的SGM有误，请退出并联系Tarmelo！</source>
        <translation>The SGM record pointed to is wrong, please quit and contact Tarmelo!</translation>
    </message>
    <message>
        <source>读取SGM内容出错，请退出并联系Tarmelo!</source>
        <translation>Error reading the SGM contents, please quit and contact Tarmelo!</translation>
    </message>
    <message>
        <source>已经到了第一个次了！</source>
        <translation>This is the first word already!</translation>
    </message>
    <message>
        <source>已经到了最后一个了！</source>
        <translation>This is the last word already!</translation>
    </message>
    <message>
        <source>划定框的数量与目标数量不同！请检查！</source>
        <translation>The number of boxes drawn differs from the number of characters! Please check!</translation>
    </message>
    <message>
        <source>无法打开SDX或SGM文件，这个词组的切分没有保存！</source>
        <translation>The SDX or SGM file cannot be opened: the segmentation of this word was not saved!</translation>
    </message>
    <message>
        <source>写入SDX或SGM文件出错，这个词组的切分没有保存！</source>
        <translation>Error writing the SDX or SGM file: the segmentation of this word was not saved!</translation>
    </message>
    <message>
        <source>打开下一套数据出错！</source>
        <translation>Error opening the next collection!</translation>
    </message>
    <message>
        <source>打开上一套数据出错！</source>
        <translation>Error opening the previous collection!</translation>
    </message>
    <message>
        <source>原来的数据也无法重新打开，现在没有打开任何IDX文件！</source>
        <translation>The collection open before cannot be reopened either: no index file is open now!</translation>
    </message>
    <message>
        <source>上一个框还没圈定，请双击其内部确定！</source>
        <translation>The previous box is not confirmed yet: double-click inside it to confirm it!</translation>
    </message>
    <message>
        <source>还没打开IDX文件呢！</source>
        <translation>No index file is open yet!</translation>
    </message>
    <message>
        <source>请输入检索信息！</source>
        <translation>Please enter what to search for!</translation>
    </message>
    <message>
        <source>请选择检索方法!</source>
        <translation>Please choose what to search by!</translation>
    </message>
    <message>
        <source>输入的OSW序号超出范围!</source>
        <translation>The OSW number entered is out of range!</translation>
    </message>
    <message>
        <source>输入的IDX序号超出范围!</source>
        <translation>The entry number entered is out of range!</translation>
    </message>
    <message>
        <source>没有找到对应内容的词!</source>
        <translation>No word with this text was found!</translation>
    </message>
    <message>
        <source>没有找到对应OSW序号的词!</source>
        <translation>No word with this OSW number was found!</translation>
    </message>
    <message>
        <source>Get IDX Struct wrong!</source>
        <translation>The index entry cannot be read!</translation>
    </message>
    <message>
        <source>这个已经是搜索到的最后一个相关词语，点击“确定”按钮将循环搜索！</source>
        <translation>This is the last word found; click “OK” to search again from the start!</translation>
    </message>
    <message>
        <source>已经是最后一页了！</source>
        <translation>This is the last page already!</translation>
    </message>
    <message>
        <source>已经是第一页了！</source>
        <translation>This is the first page already!</translation>
    </message>
    <message>
        <source>这套数据没有任何单元，没有可以显示的页！</source>
        <translation>This collection has no entries: there is no page to show!</translation>
    </message>
    <message>
        <source>删除数据出错！</source>
        <translation>Error deleting the entry!</translation>
    </message>
    <message>
        <source>恢复数据出错！</source>
        <translation>Error restoring the entry!</translation>
    </message>
    <message>
        <source>请注意输入正确的素材信息！</source>
        <translation>Please enter a valid OSW number!</translation>
    </message>
    <message>
        <source>DAT文件已经太大，无法再保存新的样本！</source>
        <translation>The DAT file is too large already: no new sample can be saved!</translation>
    </message>
    <message>
        <source>内存不足，这个样本没有保存！</source>
        <translation>Out of memory: this sample was not saved!</translation>
    </message>
    <message>
        <source>请书写完毕后再进行保存！</source>
        <translation>Please write the sample before saving it!</translation>
    </message>
    <message>
        <source>书写的笔划或点太多（最多200笔、每笔最多200个点、总共最多5000个点），多出的部分没有记录！</source>
        <translation>Too many strokes or points were written (at most 200 strokes, 200 points a stroke and 5000 points in all): the rest was not recorded!</translation>
    </message>
    <message>
        <source>无法自动切分这个词组！</source>
        <translation>This word cannot be segmented automatically!</translation>
    </message>
    <message>
        <source>这个内容中有GBK文字以外的字，无法保存！</source>
        <translation>This text holds characters outside GBK: it cannot be saved!</translation>
    </message>
    <message>
        <source>这个词组已经有切分记录，它的切分框还没有确定，这个样本没有保存！</source>
        <translation>This word has a segmentation record and its boxes are not confirmed yet: this sample was not saved!</translation>
    </message>
    <message>
        <source>这套数据的切分文件已损坏或没有打开，增加或修改样本会使切分与词组对不上，这个样本没有保存！请重新打开这套数据。</source>
        <translation>The segmentation files of this collection are damaged or not open; adding or modifying a sample would put the segmentation out of step with the words, so this sample was not saved! Please reopen the collection.</translation>
    </message>
    <message>
        <source>无法完成这个操作！</source>
        <translation>This operation cannot be completed!</translation>
    </message>
    <message>
        <source>“%s”不是普通文件（而是文件夹、管道或设备）。</source>
        <translation>“%s” is not a regular file (but a folder, a pipe or a device).</translation>
    </message>
    <message>
        <source>“%s”有%llu字节，超过了这种文件最多的%llu字节，不能打开。</source>
        <translation>“%s” has %llu bytes, more than the %llu bytes such a file may have: it cannot be opened.</translation>
    </message>
    <message>
        <source>没有读写“%s”的权限。</source>
        <translation>No permission to read or write “%s”.</translation>
    </message>
    <message>
        <source>“%s”已经存在，没有被覆盖。</source>
        <translation>“%s” exists already and was not overwritten.</translation>
    </message>
    <message>
        <source>“%s”是一个符号链接，没有通过它写入。</source>
        <translation>“%s” is a symbolic link: nothing was written through it.</translation>
    </message>
    <message>
        <source>“%s”的符号链接绕成了圈（或层数太多），找不到它指向的文件。</source>
        <translation>The symbolic links of “%s” form a loop (or are nested too deep): the file they point to cannot be found.</translation>
    </message>
    <message>
        <source>读写“%s”时出错。</source>
        <translation>Error reading or writing “%s”.</translation>
    </message>
    <message>
        <source>文件名太短，无法由它得到DAT文件名：</source>
        <translation>The file name is too short to derive the DAT file name from it: </translation>
    </message>
    <message>
        <source>IDX文件已损坏：文件只有%lld字节，读不出条目数！</source>
        <translation>The IDX file is damaged: it has only %lld bytes, too few to hold the entry count!</translation>
    </message>
    <message>
        <source>IDX文件已损坏：文件头的条目数（%d）与文件长度（%lld字节）不符！</source>
        <translation>The IDX file is damaged: the entry count in its header (%d) does not match its length (%lld bytes)!</translation>
    </message>
    <message>
        <source>IDX文件已损坏：文件头的条目数（%d）多于文件中完整的条目数（%d），只打开这%d个条目！</source>
        <translation>The IDX file is damaged: the entry count in its header (%d) is more than the whole entries in the file (%d); only these %d entries are opened!</translation>
    </message>
    <message>
        <source>上次保存切分时被中断：SDX和SGM文件末尾没有保存完的部分已删除，已保存的%d个词组的切分完好无损，切分将从第%d个词组继续记录。</source>
        <translation>The last save of a segmentation was interrupted: the unfinished part at the end of the SDX and SGM files was removed. The segmentation of the %d words saved is intact, and recording goes on from word %d.</translation>
    </message>
    <message>
        <source>没有序号为%lld的词组：这个IDX文件有%d个条目（序号从0到%d）！</source>
        <translation>There is no word numbered %lld: this IDX file has %d entries (numbered 0 to %d)!</translation>
    </message>
    <message>
        <source>第%d个词组的数据位置（%d）在DAT文件之外，无法显示这个词组！</source>
        <translation>The data position of word %d (%d) lies outside the DAT file: the word cannot be shown!</translation>
    </message>
    <message>
        <source>第%d个词组的数据不完整（超出了DAT文件的末尾），无法显示这个词组！</source>
        <translation>The data of word %d is incomplete (it runs past the end of the DAT file): the word cannot be shown!</translation>
    </message>
    <message>
        <source>第%d个词组超出了程序的容量（内容最多21字节、最多200笔、每笔最多200点、最多5000个时间标记），无法显示这个词组！</source>
        <translation>Word %d exceeds what the program can hold (text of at most 21 bytes, at most 200 strokes, 200 points a stroke and 5000 time marks): the word cannot be shown!</translation>
    </message>
    <message>
        <source>SDX文件中没有第%d个词组的切分记录，无法显示切分框！</source>
        <translation>The SDX file has no segmentation record for word %d: its boxes cannot be shown!</translation>
    </message>
    <message>
        <source>第%d个词组的SGM切分数据已损坏，无法显示切分框！</source>
        <translation>The SGM segmentation data of word %d is damaged: its boxes cannot be shown!</translation>
    </message>
    <message>
        <source>IDX文件刷新出错！IDX文件保持原样，这次的修改没有保存。</source>
        <translation>Error rewriting the IDX file! The IDX file is as it was; this change was not saved.</translation>
    </message>
    <message>
        <source>这个词组的内容有%zu个字节，超过了一个样本最多的21个字节，无法保存！</source>
        <translation>The text of this word has %zu bytes, more than the 21 bytes a sample may have: it cannot be saved!</translation>
    </message>
    <message>
        <source>保存新DAT文件出错！DAT和IDX文件都保持原样，这个样本没有保存。</source>
        <translation>Error saving the new DAT file! The DAT and IDX files are as they were; this sample was not saved.</translation>
    </message>
    <message>
        <source>保存新IDX文件出错！IDX文件保持原样，这个样本没有保存。</source>
        <translation>Error saving the new IDX file! The IDX file is as it was; this sample was not saved.</translation>
    </message>
    <message>
        <source>无法锁定这套数据“%s”，为了不与其他窗口同时修改它，这里只能查看，不能修改（删除、恢复、增加、修改样本或记录切分）！</source>
        <translation>The collection “%s” cannot be locked; so that no other window changes it at the same time, it can only be viewed here, not changed (no deleting, restoring, adding or modifying samples, no recording of segmentation)!</translation>
    </message>
    <message>
        <source>这套数据“%s”已在另一个窗口中打开，这里只能查看，不能修改（删除、恢复、增加、修改样本或记录切分）！</source>
        <translation>The collection “%s” is open in another window: it can only be viewed here, not changed (no deleting, restoring, adding or modifying samples, no recording of segmentation)!</translation>
    </message>
    <message>
        <source>“%s”在打开之后被其他程序修改过，这次的修改没有保存。请重新打开这套数据！</source>
        <translation>“%s” was changed by another program after it was opened; this change was not saved. Please reopen the collection!</translation>
    </message>
    <message>
        <source>保存SDX或SGM文件出错！这个样本没有保存，IDX文件和切分记录都保持原样。</source>
        <translation>Error saving the SDX or SGM file! This sample was not saved; the IDX file and the segmentation records are as they were.</translation>
    </message>
    <message>
        <source>这个词组只有%d笔，少于它的%d个字，无法自动切分！</source>
        <translation>This word has only %d strokes, fewer than its %d characters: it cannot be segmented automatically!</translation>
    </message>
    <message>
        <source>无法打开识别模型，不能自动切分：</source>
        <translation>The recognition model cannot be opened, so there is no automatic segmentation: </translation>
    </message>
    <message>
        <source>第%i个框还没确定，请双击其确定再保存！</source>
        <translation>Box %i is not confirmed yet: double-click it to confirm it, then save!</translation>
    </message>
    <message>
        <source>第%i笔还没被划定，是否确定要保存？</source>
        <translation>Stroke %i is in no box yet. Save all the same?</translation>
    </message>
    <message>
        <source>第%2i笔</source>
        <translation>Stroke %2i</translation>
    </message>
    <message>
        <source>第%4i页</source>
        <translation>Page %4i</translation>
    </message>
    <message>
        <source>共%d页</source>
        <translation>%d pages</translation>
    </message>
    <message>
        <source>共%d个单元</source>
        <translation>%d entries</translation>
    </message>
    <message>
        <source>共%d个删除的单元</source>
        <translation>%d deleted entries</translation>
    </message>
    <message>
        <source>每页最多有%d个单元</source>
        <translation>Up to %d entries a page</translation>
    </message>
    <message>
        <source>编号:%d</source>
        <translation>OSW:%d</translation>
    </message>
    <message>
        <source>检索号:%d</source>
        <translation>Entry:%d</translation>
    </message>
    <message>
        <source>共%d笔</source>
        <translation>%d str.</translation>
    </message>
    <message>
        <source>共%d个采样点</source>
        <translation>%d points</translation>
    </message>
    <message>
        <source>SDX File isn&apos;t existent!Create it?</source>
        <translation>There is no SDX file! Create it?</translation>
    </message>
    <message>
        <source> 突显全部笔划！</source>
        <translation> Highlight every stroke!</translation>
    </message>
    <message>
        <source>请注意！确定删除此数据？</source>
        <translation>Attention! Delete this entry?</translation>
    </message>
    <message>
        <source>请注意！确定恢复此数据？</source>
        <translation>Attention! Restore this entry?</translation>
    </message>
    <message>
        <source>注意！</source>
        <translation>Caution!</translation>
    </message>
    <message>
        <source>提示！</source>
        <translation>Notice!</translation>
    </message>
    <message>
        <source>请注意！确定在此增加数据？</source>
        <translation>Attention! Add a sample here?</translation>
    </message>
    <message>
        <source>请注意！确定修改此数据？</source>
        <translation>Attention! Modify this sample?</translation>
    </message>
    <message>
        <source>确定取消更新？</source>
        <translation>Cancel the changes?</translation>
    </message>
    <message>
        <source>确定更新数据？</source>
        <translation>Save the changes?</translation>
    </message>
    <message>
        <source>请正确修改样本！</source>
        <translation>Modify the sample with care!</translation>
    </message>
    <message>
        <source>请正确添加样本！</source>
        <translation>Add the sample with care!</translation>
    </message>
    <message>
        <source>请输入一个整数。</source>
        <translation>Please enter a whole number.</translation>
    </message>
    <message>
        <source>这个词组已经有切分记录，请确认每个字的框：左键拖动划框，双击框内确认，右键单击移动最后一个框的边，右键双击重新划框；然后按“确定”保存。</source>
        <translation>This word has a segmentation record: confirm the box of each character. Drag with the left button to draw a box, double-click inside it to confirm it, right-click to move an edge of the last box, right-double-click to draw the boxes anew; then press “OK” to save.</translation>
    </message>
    <message>
        <source>内容有%d个字节（最多21个）</source>
        <translation>text of %d bytes (at most 21)</translation>
    </message>
    <message>
        <source>有%d笔（最多200笔）</source>
        <translation>%d strokes (at most 200)</translation>
    </message>
    <message>
        <source>有%d个时间标记（最多5000个）</source>
        <translation>%d time marks (at most 5000)</translation>
    </message>
    <message>
        <source>第%d笔有%d个点（每笔最多200个）</source>
        <translation>stroke %d has %d points (at most 200 a stroke)</translation>
    </message>
    <message>
        <source>IDX号是%d，而条目在第%lld个位置（从0数起）。</source>
        <translation>The entry number is %d, but the entry is at position %lld (counted from 0).</translation>
    </message>
    <message>
        <source>状态字节0x%02X的第4到7位不是0。</source>
        <translation>Bits 4 to 7 of the state byte 0x%02X are not 0.</translation>
    </message>
    <message>
        <source>数据位置%d在DAT文件（%lld字节）之外。</source>
        <translation>The data position %d lies outside the DAT file (%lld bytes).</translation>
    </message>
    <message>
        <source>读不出这个词组的数据。</source>
        <translation>The data of this word cannot be read.</translation>
    </message>
    <message>
        <source>数据不完整：超出了DAT文件的末尾。</source>
        <translation>The data is incomplete: it runs past the end of the DAT file.</translation>
    </message>
    <message>
        <source>超出了程序的容量：%s。</source>
        <translation>More than the program can hold: %s.</translation>
    </message>
    <message>
        <source>内容不是有效的GBK文字。</source>
        <translation>The text is not valid GBK.</translation>
    </message>
    <message>
        <source>点数（%d）与各笔的点数之和（%lld）不同。</source>
        <translation>The point count (%d) differs from the sum of the strokes&apos; points (%lld).</translation>
    </message>
    <message>
        <source>第%zu个时间标记的点序号（%d）不大于前一个（%d）。</source>
        <translation>The point number of time mark %zu (%d) is not greater than the one before (%d).</translation>
    </message>
    <message>
        <source>第%zu个时间标记的点序号（%d）不小于点的总数（%lld）。</source>
        <translation>The point number of time mark %zu (%d) is not less than the number of points (%lld).</translation>
    </message>
    <message>
        <source>OSW号%d不是素材列表中的一行。</source>
        <translation>The OSW number %d is no line of the sample-words list.</translation>
    </message>
    <message>
        <source>内容“%s”与素材列表第%d行的“%s”不同。</source>
        <translation>The text “%s” differs from line %d of the sample-words list, “%s”.</translation>
    </message>
    <message>
        <source>读不出这个词组的切分记录。</source>
        <translation>The segmentation record of this word cannot be read.</translation>
    </message>
    <message>
        <source>保留字段是%d，不是0。</source>
        <translation>The reserved field is %d, not 0.</translation>
    </message>
    <message>
        <source>记录的序号是%d，而它在第%lld个位置。</source>
        <translation>The record is numbered %d, but it is at position %lld.</translation>
    </message>
    <message>
        <source>记录的OSW号（%d）与条目的OSW号（%d）不同。</source>
        <translation>The record&apos;s OSW number (%d) differs from the entry&apos;s (%d).</translation>
    </message>
    <message>
        <source>SGM位置%d在SGM文件（%lld字节）之外。</source>
        <translation>The SGM position %d lies outside the SGM file (%lld bytes).</translation>
    </message>
    <message>
        <source>读不出这个词组的切分块。</source>
        <translation>The segmentation block of this word cannot be read.</translation>
    </message>
    <message>
        <source>切分块不完整：超出了SGM文件的末尾。</source>
        <translation>The segmentation block is incomplete: it runs past the end of the SGM file.</translation>
    </message>
    <message>
        <source>切分块有%d个字，而词组有%d个字。</source>
        <translation>The segmentation block has %d characters, but the word has %d.</translation>
    </message>
    <message>
        <source>第%d个字的序号是%d。</source>
        <translation>Character %d is numbered %d.</translation>
    </message>
    <message>
        <source>第%d个字的框（%d, %d, %d, %d）里没有第%d笔的点。</source>
        <translation>The box of character %d (%d, %d, %d, %d) holds no point of stroke %d.</translation>
    </message>
    <message>
        <source>第%d个字列出了词组没有的笔（词组有%d笔）。</source>
        <translation>Character %d lists a stroke the word does not have (the word has %d strokes).</translation>
    </message>
    <message>
        <source>第%d个字的笔序号不是从小到大、互不相同的。</source>
        <translation>The stroke numbers of character %d are not increasing and distinct.</translation>
    </message>
    <message>
        <source>第%d个字的笔数（%d）超出了SGM文件的末尾或程序的容量。</source>
        <translation>The stroke count of character %d (%d) runs past the end of the SGM file or beyond what the program can hold.</translation>
    </message>
    <message>
        <source>无法打开IDX文件“%s”。</source>
        <translation>The IDX file “%s” cannot be opened.</translation>
    </message>
    <message>
        <source>无法打开DAT文件“%s”。</source>
        <translation>The DAT file “%s” cannot be opened.</translation>
    </message>
    <message>
        <source>IDX文件只有%lld字节，读不出条目数。</source>
        <translation>The IDX file has only %lld bytes, too few to hold the entry count.</translation>
    </message>
    <message>
        <source>文件头的条目数是负数（%d）；文件中有%lld个完整的条目。</source>
        <translation>The entry count in the header is negative (%d); the file holds %lld whole entries.</translation>
    </message>
    <message>
        <source>文件头的条目数（%d）多于文件中完整的条目数（%lld）。</source>
        <translation>The entry count in the header (%d) is more than the whole entries in the file (%lld).</translation>
    </message>
    <message>
        <source>%d个条目之后还有%lld个多余的字节。</source>
        <translation>After the %d entries come %lld bytes too many.</translation>
    </message>
    <message>
        <source>无法打开SDX文件“%s”。</source>
        <translation>The SDX file “%s” cannot be opened.</translation>
    </message>
    <message>
        <source>SDX文件只有%lld字节，读不出记录数。</source>
        <translation>The SDX file has only %lld bytes, too few to hold the record count.</translation>
    </message>
    <message>
        <source>记录数（%d）与文件长度（%lld字节，%lld个完整的记录）不符。</source>
        <translation>The record count (%d) does not match the file&apos;s length (%lld bytes, %lld whole records).</translation>
    </message>
    <message>
        <source>%d个记录之后还有%lld个字节（一次没有保存完的切分）。</source>
        <translation>After the %d records come %lld more bytes (a segmentation whose save was not finished).</translation>
    </message>
    <message>
        <source>无法打开SGM文件“%s”。</source>
        <translation>The SGM file “%s” cannot be opened.</translation>
    </message>
    <message>
        <source>读不出这个条目。</source>
        <translation>This entry cannot be read.</translation>
    </message>
    <message>
        <source>最后一个切分块之后还有%lld个字节（一次没有保存完的切分）。</source>
        <translation>After the last segmentation block come %lld more bytes (a segmentation whose save was not finished).</translation>
    </message>
    <message>
        <source>IDX文件(*.IDX)|*.IDX</source>
        <translation>Index files (*.IDX)|*.IDX</translation>
    </message>
    <message>
        <source>、“%s”</source>
        <translation>, “%s”</translation>
    </message>
    <message>
        <source>“%s”</source>
        <translation>“%s”</translation>
    </message>
    <message>
        <source>第%zu个字“%s”不在识别器对它的笔划给出的前%d个候选中（最前的是%s）。</source>
        <translation>Character %zu, “%s”, is not among the recogniser&apos;s first %d candidates for its strokes (the first ones are %s).</translation>
    </message>
    <message>
        <source>识别器在任何一种切分中都认不出“%s”的每个字。</source>
        <translation>The recogniser does not recognise every character of “%s” in any segmentation.</translation>
    </message>
    <message>
        <source>切分记录要按词组的顺序保存，这个词组前面还有没保存切分的词组！下一个要保存的是检索号为%d的词组“%s”，是否转到它？</source>
        <translation>Segmentation records are kept in word order, and words before this one have no segmentation saved yet! The next word to save is the one with entry number %d, “%s”. Go to it?</translation>
    </message>
    <message>
        <source>保存SDX或SGM文件出错！这个词组原来的切分记录保持原样。</source>
        <translation>Error saving the SDX or SGM file! This word&apos;s previous segmentation record is kept as it was.</translation>
    </message>
    <message>
        <source>找不到识别模型文件 %s，不能自动切分。它由 Debian 软件包 tegaki-zinnia-simplified-chinese 安装。</source>
        <translation>The recognition model file %s was not found, so automatic segmentation is not possible. It is installed by the Debian package tegaki-zinnia-simplified-chinese.</translation>
    </message>
    <message>
        <source>检索号为%d的词组“%s”已经有切分记录，是否用现在的框替换它？</source>
        <translation>The word with entry number %d, “%s”, already has a segmentation record. Replace it with the boxes shown?</translation>
    </message>
    <message>
        <source>有一笔同时在两个框里，不能保存！</source>
        <translation>A stroke is in two boxes: the boxes cannot be saved!</translation>
    </message>
    <message>
        <source>第%i笔同时在第%i个框和第%i个框里，不能保存！请调整这两个框，让每一笔只在一个框里。</source>
        <translation>Stroke %i is in both box %i and box %i, so the boxes cannot be saved! Adjust the two boxes so that every stroke is in one box only.</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>第%s笔从第%i个框移到了第%i个框</source>
        <translation>Stroke(s) %s moved from box %i to box %i</translation>
    </message>
    <message>
        <source>第%s笔不在任何框里了</source>
        <translation>Stroke(s) %s now in no box</translation>
    </message>
    <message>
        <source>“%s”与修改的日志记下的不一样（被其他程序改动过），无法确定它原来的样子。</source>
        <translation>“%s” is not what the change&apos;s journal recorded (another program changed it), so what it was before cannot be told.</translation>
    </message>
    <message>
        <source>“%s”不是这套数据的修改日志（它提到了别的文件），没有按照它改动任何文件。</source>
        <translation>“%s” is not a journal of changes of this collection (it names other files); no file was changed by it.</translation>
    </message>
    <message>
        <source>这套数据“%s”上一次的修改没有做完（写入时程序中断了），已经撤销：这套数据恢复到那次修改之前的样子。</source>
        <translation>The last change of the collection “%s” was not finished (the program stopped while writing it) and has been undone: the collection is as it was before that change.</translation>
    </message>
    <message>
        <source>这套数据“%s”有一次没有做完的修改（它的日志是“%s”），它的文件新旧混在一起，不能只读打开。请在可以写入的窗口中打开它，或者运行 virkotool recover，撤销这次修改。</source>
        <translation>The collection “%s” has a change that was not finished (its journal is “%s”): its files are partly old and partly new, so it cannot be opened read-only. Open it in a window that may write, or run virkotool recover, to undo that change.</translation>
    </message>
    <message>
        <source>另一个程序正在修改这套数据“%s”（它的日志是“%s”），请等它写完再打开。</source>
        <translation>Another program is changing the collection “%s” (its journal is “%s”). Open it again once it has finished.</translation>
    </message>
    <message>
        <source>这套数据上一次的修改没有做完，但无法撤销它，这套数据没有打开。日志“%s”保留着，文件都没有改动。</source>
        <translation>The last change of this collection was not finished and cannot be undone, so the collection was not opened. The journal “%s” is kept, and no file was changed.</translation>
    </message>
    <message>
        <source>无法删除程序中断时留下的临时文件“%s”，请手动删除它。</source>
        <translation>The temporary file “%s”, left by a program that stopped, cannot be removed. Please remove it by hand.</translation>
    </message>
    <message>
        <source>修改已经完整地保存了，但是保存之后出了错，文件夹的记录可能还没有写到磁盘上。</source>
        <translation>The change was saved whole, but something failed after it: the folder&apos;s record of it may not be on the disk yet.</translation>
    </message>
    <message>
        <source>撤销这次修改时也出错了：下次打开这套数据时会先撤销它。</source>
        <translation>Undoing the change failed as well: the next open of this collection undoes it first.</translation>
    </message>
    <message>
        <source>另一个程序正在写入“%s”（打开它的窗口，或者另一次运行），没有改动它。</source>
        <translation>Another program is writing “%s” (a window that has it open, or another run); it was not changed.</translation>
    </message>
    <message>
        <source>这套数据有一次没有做完的修改（它的日志是“%s”），它的文件新旧混在一起。请在可以写入的窗口中打开它，或者运行 virkotool recover，撤销这次修改。</source>
        <translation>This collection has a change that was not finished (its journal is “%s”): its files are partly old and partly new. Open it in a window that may write, or run virkotool recover, to undo that change.</translation>
    </message>
    <message>
        <source>1个词（%s）</source>
        <translation>1 word (%s)</translation>
    </message>
    <message>
        <source>%lld个词（第一个是%s）</source>
        <translation>%lld words (the first: %s)</translation>
    </message>
    <message>
        <source>%s没有时间：采样点按固定的节奏计时。</source>
        <translation>%s had no times: their points were timed at a fixed pace.</translation>
    </message>
    <message>
        <source>%s的采样点已移动并缩放到写字板的范围内。</source>
        <translation>%s: the points were moved and scaled into the pad&apos;s frame.</translation>
    </message>
    <message>
        <source>%s的切分框没有保留：只有索引文件名为*Word.IDX的数据集才有切分文件。</source>
        <translation>The boxes of %s left out: only a collection whose index is named *Word.IDX has segmentation files.</translation>
    </message>
    <message>
        <source>%s的切分框没有保留：切分按词条的顺序保存，而在它们之前的%s没有切分框。</source>
        <translation>The boxes of %s left out: segmentation is kept in entry order, and %s before them has none.</translation>
    </message>
    <message>
        <source>%lld个词中已切分%lld个：打开这套数据可以继续切分。</source>
        <translation>Of %lld words %lld are segmented: the collection opens to be segmented further.</translation>
    </message>
    <message>
        <source>尾字节在前</source>
        <translation>trail byte first</translation>
    </message>
    <message>
        <source>首字节在前</source>
        <translation>lead byte first</translation>
    </message>
    <message>
        <source>%s：每个带文字的笔画组读成一个词，共%lld个词。</source>
        <translation>%s: each group with a text read as a word, %lld words.</translation>
    </message>
    <message>
        <source>%s：笔迹不是写字板内的整像素，已保持形状移动并缩放到写字板中（长边占写字板的八成，每单位%s像素）。</source>
        <translation>%s: the ink was not whole pixels within the pad: moved and scaled into it, its shape kept (its longer side to four fifths of the pad, %s pixels a unit).</translation>
    </message>
    <message>
        <source>%s：坐标有小数，已在原位取整到像素。</source>
        <translation>%s: fractional coordinates rounded to whole pixels in place.</translation>
    </message>
    <message>
        <source>%s：没有时间，采样点按固定的节奏计时。</source>
        <translation>%s: no times; the points were timed at a fixed pace.</translation>
    </message>
    <message>
        <source>%s：%lld个采样点的时间早于前一个点，按前一个点的时间记。</source>
        <translation>%s: %lld points are timed before the point before them; they were given that point&apos;s time.</translation>
    </message>
    <message>
        <source>%s：文字中有不能一字一框的字符（字母、数字、符号），词没有切分框。</source>
        <translation>%s: the text has characters that cannot have a box each (letters, digits, signs); the word comes in without boxes.</translation>
    </message>
    <message>
        <source>%s：笔画组与文字的字对不上，词没有切分框。</source>
        <translation>%s: the groups of strokes are not the characters of the text; the word comes in without boxes.</translation>
    </message>
    <message>
        <source>%s：有的笔画组只取了一笔的一部分，词没有切分框。</source>
        <translation>%s: a group takes part of a stroke; the word comes in without boxes.</translation>
    </message>
    <message>
        <source>%s：这些注释没有保留：%s。</source>
        <translation>%s: these annotations were not kept: %s.</translation>
    </message>
    <message>
        <source>%s：这些通道读了但没有保留：%s。</source>
        <translation>%s: these channels were read and not kept: %s.</translation>
    </message>
    <message>
        <source>%s：标签按%s读取，%s</source>
        <translation>%s: tags read %s, %s</translation>
    </message>
    <message>
        <source>没有找到样本词表VIRKO2008-SampleWords.OSW，编号无法与文字对应：编号照写下的保存，文字请自己填写。可以在“文件 → 选择样本词表…”中选择这个文件。</source>
        <translation>The sample-words list VIRKO2008-SampleWords.OSW was not found, so OSW numbers cannot be matched with texts: the number is saved as typed; please type the text yourself. The file can be chosen with File → Choose the Sample-Words List….</translation>
    </message>
    <message>
        <source>没有写入“%s”的权限，这套数据“%s”只能查看，不能修改（删除、恢复、增加、修改样本或记录切分）！</source>
        <translation>No permission to write “%s”: the collection “%s” can only be viewed, not changed (no deleting, restoring, adding or modifying samples, no recording of segmentation)!</translation>
    </message>
    <message>
        <source>“%s”在只读的文件系统上，这套数据“%s”只能查看，不能修改（删除、恢复、增加、修改样本或记录切分）！</source>
        <translation>“%s” is on a read-only file system: the collection “%s” can only be viewed, not changed (no deleting, restoring, adding or modifying samples, no recording of segmentation)!</translation>
    </message>
    <message>
        <source>找不到文件“%s”。</source>
        <translation>The file “%s” was not found.</translation>
    </message>
    <message>
        <source>审阅记录“%s”的第%d行无法读取（%s），它不会被改写。</source>
        <translation>The review decisions “%s” cannot be read at line %d (%s); the file will not be written over.</translation>
    </message>
</context>
<context>
    <name>virko::CAboutDlg</name>
    <message>
        <source>关于 ReadVIRKO_V1.3</source>
        <translation>About ReadVIRKO_V1.3</translation>
    </message>
    <message>
        <source>ReadVIRKO_V1.3_含切分功能_V0.1_含编辑功能_V1.0</source>
        <translation>ReadVIRKO_V1.3_Segmentation_V0.1_Editing_V1.0</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>版本 %1</source>
        <translation>Version %1</translation>
    </message>
</context>
<context>
    <name>virko::CControlView</name>
    <message>
        <source>常规信息</source>
        <translation>General</translation>
    </message>
    <message>
        <source>检索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>突显</source>
        <translation>Highlight</translation>
    </message>
</context>
<context>
    <name>virko::CDesktopSession</name>
    <message>
        <source>最近打开</source>
        <translation>Recent Collections</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>关闭窗口，退出程序</source>
        <translation>Close the window and quit the program</translation>
    </message>
    <message>
        <source>使用说明</source>
        <translation>Guide</translation>
    </message>
    <message>
        <source>窗口、按键和切分的简短说明</source>
        <translation>A short guide to the windows, the keys and the segmentation</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>当前词组画的框还没有记录（Ctrl+N记录），退出后就没有了。仍然退出吗？</source>
        <translation>The boxes drawn on this word are not recorded yet (Ctrl+N records them) and are lost when the program quits. Quit all the same?</translation>
    </message>
</context>
<context>
    <name>virko::CHelpWindow</name>
    <message>
        <source>ReadVIRKO 使用说明</source>
        <translation>ReadVIRKO Guide</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>&lt;h3&gt;窗口&lt;/h3&gt;&lt;p&gt;左上是词组的静态显示（切分框画在这里），左下是动态显示（按书写的过程回放）；右上是常规信息、检索和突显三页，右下是词组的信息。F6 和 Shift+F6 在窗格之间切换。&lt;/p&gt;</source>
        <translation>&lt;h3&gt;The window&lt;/h3&gt;&lt;p&gt;Upper left, the word drawn whole (the segmentation boxes are drawn there); lower left, the word replayed as it was written; upper right, the pages General, Search and Highlight; lower right, the word&apos;s information. F6 and Shift+F6 move between the panes.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;h3&gt;打开数据&lt;/h3&gt;&lt;p&gt;文件 → 打开IDX文件（Ctrl+O），或者把一个 .IDX 文件拖到窗口上，或者在文件 → 最近打开中选择。别的窗口已经打开的数据，或者不能写入的数据，只能查看。&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Opening a collection&lt;/h3&gt;&lt;p&gt;File → Open Index File (Ctrl+O), or drop an .IDX file on the window, or choose one in File → Recent Collections. A collection another window has open, or one that may not be written, can only be viewed.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;h3&gt;浏览&lt;/h3&gt;&lt;p&gt;Ctrl+P 上一个词组，Ctrl+N 下一个；Ctrl+S 静态显示，Ctrl+D 动态显示；Ctrl+= 放大，Ctrl+- 缩小。检索页按内容、OSW号或检索号查找词组。显示检查窗口把整套数据按页列出，右键菜单删除、恢复、修改或添加样本。&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Browsing&lt;/h3&gt;&lt;p&gt;Ctrl+P the previous word, Ctrl+N the next; Ctrl+S static display, Ctrl+D dynamic display; Ctrl+= zoom in, Ctrl+- zoom out. The Search page finds words by text, OSW number or entry number. Show Check Window lists the whole collection in pages; its right-button menu deletes, restores, modifies or adds samples.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;h3&gt;切分&lt;/h3&gt;&lt;p&gt;Ctrl+E 进入切分状态，在左上窗格里为每个字拖一个框；右键移动最后一个框最近的边，在框内双击确定它，右键双击重新开始。Ctrl+A 由识别器给出所有的框。Ctrl+Z 撤销，Ctrl+Y 重做。Ctrl+N 记录这些框并转到下一个词组。&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Segmentation&lt;/h3&gt;&lt;p&gt;Ctrl+E enters segmentation mode: drag one box per character in the upper left pane; a right click moves the nearest edge of the last box, a double-click inside confirms it, a right double-click starts again. Ctrl+A lets the recogniser propose every box. Ctrl+Z undoes, Ctrl+Y redoes. Ctrl+N records the boxes and goes to the next word.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;h3&gt;其他&lt;/h3&gt;&lt;p&gt;F1 打开这份说明，Ctrl+Q 退出。样本词表 VIRKO2008-SampleWords.OSW 让添加和修改时编号与文字对应；找不到时可以在文件 → 选择样本词表…中选择。&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Also&lt;/h3&gt;&lt;p&gt;F1 opens this guide, Ctrl+Q quits. The sample-words list VIRKO2008-SampleWords.OSW matches OSW numbers with texts in Add and Modify; when it is not found, choose it with File → Choose the Sample-Words List….&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>virko::CImportRunner</name>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>InkML或.pot文件 (*.inkml *.INKML *.pot *.POT)</source>
        <translation>InkML or .pot files (*.inkml *.INKML *.pot *.POT)</translation>
    </message>
    <message>
        <source>请选择InkML文件或.pot文件中的一种（或只含其中一种的文件夹）！</source>
        <translation>Please choose either InkML files or .pot files (or folders holding only one of the two)!</translation>
    </message>
    <message>
        <source>新数据的IDX文件</source>
        <translation>Index file of the new collection</translation>
    </message>
    <message>
        <source>IDX文件(*.IDX)</source>
        <translation>Index files (*.IDX)</translation>
    </message>
    <message>
        <source>正在导入…</source>
        <translation>Importing…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在取消…</source>
        <translation>Cancelling…</translation>
    </message>
    <message>
        <source>正在导入…（已读%1个词，%2个文件中的第%3个）</source>
        <translation>Importing… (%1 words read, file %3 of %2)</translation>
    </message>
</context>
<context>
    <name>virko::CMainFrame</name>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>打开IDX文件</source>
        <translation>Open Index File</translation>
    </message>
    <message>
        <source>Open the IDX File</source>
        <translation>Open an index file</translation>
    </message>
    <message>
        <source>导入…</source>
        <translation>Import…</translation>
    </message>
    <message>
        <source>把InkML文件或.pot文件导入为一套新的数据</source>
        <translation>Import InkML or .pot files as a new collection</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>View</translation>
    </message>
    <message>
        <source>静态显示</source>
        <translation>Static Display</translation>
    </message>
    <message>
        <source>Static show the word</source>
        <translation>Show the word drawn whole</translation>
    </message>
    <message>
        <source>动态显示</source>
        <translation>Dynamic Display</translation>
    </message>
    <message>
        <source>Dynamic show the word</source>
        <translation>Replay the word as it was written</translation>
    </message>
    <message>
        <source>突显选中的笔划</source>
        <translation>Highlight the Selected Stroke</translation>
    </message>
    <message>
        <source>Show the Select Line in Red</source>
        <translation>Show the selected stroke in red</translation>
    </message>
    <message>
        <source>回放速度</source>
        <translation>Replay Speed</translation>
    </message>
    <message>
        <source>动态显示以记录速度的%1倍回放</source>
        <translation>Dynamic display replays at %1 times the recorded speed</translation>
    </message>
    <message>
        <source>调整显示词组序号</source>
        <translation>Go To</translation>
    </message>
    <message>
        <source>上一个(&amp;Pre)</source>
        <translation>&amp;Previous</translation>
    </message>
    <message>
        <source>Show the previous word</source>
        <translation>Show the previous word</translation>
    </message>
    <message>
        <source>下一个(&amp;Next)</source>
        <translation>&amp;Next</translation>
    </message>
    <message>
        <source>Show the next word</source>
        <translation>Show the next word</translation>
    </message>
    <message>
        <source>切分词组</source>
        <translation>Segmentation</translation>
    </message>
    <message>
        <source>切分状态</source>
        <translation>Segmentation Mode</translation>
    </message>
    <message>
        <source>让系统处于手动切分词组状态</source>
        <translation>Put the program in the mode for segmenting words by hand</translation>
    </message>
    <message>
        <source>自动切分</source>
        <translation>Automatic Segmentation</translation>
    </message>
    <message>
        <source>由识别器给出当前词组所有字的框</source>
        <translation>Let the recogniser propose the boxes of every character of this word</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>撤销对当前词组的框的上一次修改</source>
        <translation>Undo the last change to the boxes of this word</translation>
    </message>
    <message>
        <source>重做</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>重做撤销了的修改</source>
        <translation>Redo the change undone</translation>
    </message>
    <message>
        <source>显示检查窗口</source>
        <translation>Show Check Window</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>关于 ReadVIRKO_V1.3(&amp;A)...</source>
        <translation>&amp;About ReadVIRKO_V1.3...</translation>
    </message>
    <message>
        <source>显示程序信息，版本号和版权</source>
        <translation>Show the program&apos;s information, version and copyright</translation>
    </message>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>大写</source>
        <translation>CAP</translation>
    </message>
    <message>
        <source>数字</source>
        <translation>NUM</translation>
    </message>
    <message>
        <source>滚动</source>
        <translation>SCRL</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>放大静态显示的词组和框</source>
        <translation>Enlarge the word and its boxes in the static view</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>缩小静态显示的词组和框</source>
        <translation>Reduce the word and its boxes in the static view</translation>
    </message>
    <message>
        <source>撤销 %1</source>
        <translation>Undo %1</translation>
    </message>
    <message>
        <source>重做 %1</source>
        <translation>Redo %1</translation>
    </message>
    <message>
        <source>缩放 %1%</source>
        <translation>Zoom %1%</translation>
    </message>
    <message>
        <source>自动切分每个词</source>
        <translation>Segment Every Word Automatically</translation>
    </message>
    <message>
        <source>切分状态下每个还没有框的词组一出现就由识别器给出所有字的框</source>
        <translation>In segmentation state, every word without boxes gets the recogniser&apos;s boxes as soon as it is shown</translation>
    </message>
    <message>
        <source>这套数据不记录切分，上一个词组的框没有保存。</source>
        <translation>This collection records no segmentation: the boxes of the previous word were not saved.</translation>
    </message>
    <message>
        <source>工具</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>统计…</source>
        <translation>Statistics…</translation>
    </message>
    <message>
        <source>统计这套数据的词组，列出最不寻常的样本</source>
        <translation>Statistics of the collection&apos;s words, and its most unusual samples</translation>
    </message>
    <message>
        <source>选择样本词表…</source>
        <translation>Choose the Sample-Words List…</translation>
    </message>
    <message>
        <source>选择VIRKO2008-SampleWords.OSW文件，下次启动时也用它</source>
        <translation>Choose the file VIRKO2008-SampleWords.OSW, used at the next starts too</translation>
    </message>
    <message>
        <source>审阅可疑样本…</source>
        <translation>Review suspect samples…</translation>
    </message>
    <message>
        <source>在检查窗口中按可疑程度列出这套数据的样本，一键判定一个</source>
        <translation>List this collection&apos;s suspect samples in the check window, most suspect first, each decided with one key</translation>
    </message>
    <message>
        <source>正在找出可疑的样本…</source>
        <translation>Finding the suspect samples…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>下一个可疑的词组</source>
        <translation>Next doubtful word</translation>
    </message>
    <message>
        <source>显示识别器对其切分没有把握的下一个词组</source>
        <translation>Show the next word whose split the recogniser is unsure of</translation>
    </message>
    <message>
        <source>上一个可疑的词组</source>
        <translation>Previous doubtful word</translation>
    </message>
    <message>
        <source>显示识别器对其切分没有把握的上一个词组</source>
        <translation>Show the previous word whose split the recogniser is unsure of</translation>
    </message>
    <message>
        <source>只看可疑的词组</source>
        <translation>Only doubtful words</translation>
    </message>
    <message>
        <source>上一个和下一个只在识别器对其切分没有把握的词组之间移动（正在记录切分的一套数据除外）</source>
        <translation>Previous and Next step only between the words whose split the recogniser is unsure of (not in a collection whose segmentation is being recorded)</translation>
    </message>
    <message>
        <source>正在找出可疑的词组…</source>
        <translation>Finding the doubtful words…</translation>
    </message>
    <message>
        <source>没有识别器的模型，找不出可疑的词组。</source>
        <translation>Without the recogniser&apos;s model no doubtful words can be found.</translation>
    </message>
    <message>
        <source>没有可疑的词组。</source>
        <translation>No word is doubtful.</translation>
    </message>
    <message>
        <source>后面没有可疑的词组了（共%1个）。</source>
        <translation>No doubtful word after this one (%1 in all).</translation>
    </message>
    <message>
        <source>前面没有可疑的词组了（共%1个）。</source>
        <translation>No doubtful word before this one (%1 in all).</translation>
    </message>
    <message>
        <source>可疑的词组 %1 / %2</source>
        <translation>Doubtful word %1 / %2</translation>
    </message>
</context>
<context>
    <name>virko::CModifyDlg</name>
    <message>
        <source>检索号（IDX号）：</source>
        <translation>Entry number (IDX):</translation>
    </message>
    <message>
        <source>素材编号（OSW号）：</source>
        <translation>OSW number:</translation>
    </message>
    <message>
        <source>采集素材内容：</source>
        <translation>Text:</translation>
    </message>
    <message>
        <source>重写</source>
        <translation>Rewrite</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>virko::CPage1</name>
    <message>
        <source>现在显示的词组是:</source>
        <translation>The word shown:</translation>
    </message>
    <message>
        <source>此词组的素材编号（OSW号）是:</source>
        <translation>OSW number of this word:</translation>
    </message>
    <message>
        <source>此词组的检索编号（IDX号）是:</source>
        <translation>Entry number (IDX) of this word:</translation>
    </message>
    <message>
        <source>自动切分的置信度（0～1）是:</source>
        <translation>Segmentation confidence (0–1):</translation>
    </message>
</context>
<context>
    <name>virko::CPage2</name>
    <message>
        <source>请选择搜索依据</source>
        <translation>Search by</translation>
    </message>
    <message>
        <source>词组内容</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>素材序号</source>
        <translation>OSW</translation>
    </message>
    <message>
        <source>检索序号</source>
        <translation>Entry</translation>
    </message>
    <message>
        <source>输入检索内容:</source>
        <translation>Search for:</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>搜索下一个</source>
        <translation>Next</translation>
    </message>
</context>
<context>
    <name>virko::CPage3</name>
    <message>
        <source>此词组的书写笔划数是：</source>
        <translation>Strokes of this word:</translation>
    </message>
    <message>
        <source>请选择突显笔划：</source>
        <translation>Stroke to highlight:</translation>
    </message>
</context>
<context>
    <name>virko::CReadQTMData_V02App</name>
    <message>
        <source>没有找到样本词表%1，查找过这些文件夹：
%2

没有它也可以查看和编辑数据，只是添加和修改样本时编号不能与文字对应。以后也可以在“文件 → 选择样本词表…”中选择。现在选择这个文件吗？</source>
        <translation>The sample-words list %1 was not found. These folders were searched:
%2

The collections can be viewed and edited without it; only Add and Modify cannot match OSW numbers with texts. It can also be chosen later with File → Choose the Sample-Words List…. Choose the file now?</translation>
    </message>
    <message>
        <source>样本词表(*.OSW)|*.OSW</source>
        <translation>Sample-words list(*.OSW)|*.OSW</translation>
    </message>
    <message>
        <source>无法读取样本词表“%1”。</source>
        <translation>The sample-words list “%1” cannot be read.</translation>
    </message>
    <message>
        <source>样本词表已经读入，但无法保存这个选择，下次启动时还要再选择。</source>
        <translation>The sample-words list was read, but the choice could not be saved: choose it again at the next start.</translation>
    </message>
</context>
<context>
    <name>virko::CSegmentationAssist</name>
    <message>
        <source>重新切分</source>
        <translation>Segment Anew</translation>
    </message>
    <message>
        <source>自动切分</source>
        <translation>Automatic Segmentation</translation>
    </message>
    <message>
        <source>拖框</source>
        <translation>Draw Box</translation>
    </message>
    <message>
        <source>移动边</source>
        <translation>Move Edge</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm Box</translation>
    </message>
    <message>
        <source>自动切分：置信度 %1，紫色的框存疑，请检查</source>
        <translation>Automatic segmentation: confidence %1; the purple boxes are doubtful, please check them</translation>
    </message>
    <message>
        <source>自动切分：置信度 %1</source>
        <translation>Automatic segmentation: confidence %1</translation>
    </message>
    <message>
        <source>编辑记录的框</source>
        <translation>Edit recorded boxes</translation>
    </message>
    <message>
        <source>移动笔划</source>
        <translation>Move stroke</translation>
    </message>
</context>
<context>
    <name>virko::CShowWordsWindow</name>
    <message>
        <source>前一页</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>后一页</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>上一个文件</source>
        <translation>Previous File</translation>
    </message>
    <message>
        <source>下一个文件</source>
        <translation>Next File</translation>
    </message>
    <message>
        <source>查看检查窗体</source>
        <translation>Check Window</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Modify</translation>
    </message>
    <message>
        <source>分割错误</source>
        <translation>Segmentation wrong</translation>
    </message>
    <message>
        <source>标注错误</source>
        <translation>Label wrong</translation>
    </message>
    <message>
        <source>难以判断</source>
        <translation>Ambiguous</translation>
    </message>
    <message>
        <source>正确</source>
        <translation>Fine</translation>
    </message>
    <message>
        <source>转到：p页号、检索号或文字</source>
        <translation>Go to: pPAGE, an entry number or a text</translation>
    </message>
    <message>
        <source>Ctrl+G：转到第p12页、检索号12或下一个有这些文字的单元</source>
        <translation>Ctrl+G: go to page p12, entry 12, or the next cell whose text holds these characters</translation>
    </message>
    <message>
        <source>检索号%1不在这里。</source>
        <translation>Entry %1 is not here.</translation>
    </message>
    <message>
        <source>没有文字含有“%1”的单元。</source>
        <translation>No cell&apos;s text holds “%1”.</translation>
    </message>
    <message>
        <source>审阅 %1 / %2</source>
        <translation>Review %1 / %2</translation>
    </message>
    <message>
        <source>1 分割错误  2 标注错误  3 难以判断  4 删除  5 正确  Ctrl+Z 撤销</source>
        <translation>1 segmentation  2 label  3 ambiguous  4 delete  5 fine  Ctrl+Z undo</translation>
    </message>
    <message>
        <source>“%1”不能写成GBK。</source>
        <translation>“%1” cannot be written in GBK.</translation>
    </message>
</context>
<context>
    <name>virko::CStatisticsWindow</name>
    <message>
        <source>笔划数与模型之差</source>
        <translation>Strokes beyond the model&apos;s count</translation>
    </message>
    <message>
        <source>书写时间（毫秒）</source>
        <translation>Duration (ms)</translation>
    </message>
    <message>
        <source>笔划间停顿（毫秒）</source>
        <translation>Pauses between strokes (ms)</translation>
    </message>
    <message>
        <source>每笔划点数</source>
        <translation>Points per stroke</translation>
    </message>
    <message>
        <source>采样间隔（毫秒）</source>
        <translation>Sampling interval (ms)</translation>
    </message>
    <message>
        <source>宽高比</source>
        <translation>Aspect (width / height)</translation>
    </message>
    <message>
        <source>倾斜（度）</source>
        <translation>Slant (degrees)</translation>
    </message>
    <message>
        <source>时间异常</source>
        <translation>Timing anomalies</translation>
    </message>
    <message>
        <source>文字在识别结果中的名次</source>
        <translation>Rank of the text among the recogniser&apos;s candidates</translation>
    </message>
    <message>
        <source>统计</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>与同一文件夹的全部数据比较</source>
        <translation>Compare with every collection of the folder</translation>
    </message>
    <message>
        <source>本套数据</source>
        <translation>This collection</translation>
    </message>
    <message>
        <source>全部数据</source>
        <translation>All collections</translation>
    </message>
    <message>
        <source>数目</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>平均值</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>中位数</source>
        <translation>Median</translation>
    </message>
    <message>
        <source>中位数绝对偏差</source>
        <translation>Median absolute deviation</translation>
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
        <source>检索号</source>
        <translation>IDX number</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>离群分数</source>
        <translation>Outlier score</translation>
    </message>
    <message>
        <source>最不寻常的样本：</source>
        <translation>The most unusual samples:</translation>
    </message>
    <message>
        <source>点击直方图的一条，列出其中的样本：</source>
        <translation>Click a bar of the histogram to list its samples:</translation>
    </message>
    <message>
        <source>没有打开的数据。</source>
        <translation>No collection is open.</translation>
    </message>
    <message>
        <source>正在统计%1套数据…</source>
        <translation>Computing the statistics of %1 collections…</translation>
    </message>
    <message>
        <source>正在统计…</source>
        <translation>Computing the statistics…</translation>
    </message>
    <message>
        <source>统计已停止。</source>
        <translation>The statistics were stopped.</translation>
    </message>
    <message>
        <source>无法统计：%1</source>
        <translation>The statistics could not be computed: %1</translation>
    </message>
    <message>
        <source>无法打开这套数据的索引文件。</source>
        <translation>The collection&apos;s index file could not be opened.</translation>
    </message>
    <message>
        <source>%1：%2个条目，%3个词组，%4个字（%5个不同的字），删除%6个，损坏%7个</source>
        <translation>%1: %2 entries, %3 words, %4 characters (%5 distinct), %6 deleted, %7 damaged</translation>
    </message>
    <message>
        <source>；比较的%1套数据共%2个词组</source>
        <translation>; the %1 collections compared have %2 words</translation>
    </message>
    <message>
        <source>没有识别器的模型，这一项没有值。</source>
        <translation>Without the recogniser&apos;s model this statistic has no values.</translation>
    </message>
    <message>
        <source>这套数据没有切分的框，这一项没有值。</source>
        <translation>The collection has no segmentation boxes: this statistic has no values.</translation>
    </message>
    <message>
        <source>这一项没有值。</source>
        <translation>This statistic has no values.</translation>
    </message>
    <message>
        <source>%1到%2之间的%3个样本：</source>
        <translation>%3 samples from %1 to %2:</translation>
    </message>
    <message>
        <source>落笔速度（像素/毫秒）</source>
        <translation>Pen-down speed (pixels/ms)</translation>
    </message>
    <message>
        <source>字的大小（像素）</source>
        <translation>Character size (pixels)</translation>
    </message>
    <message>
        <source>存储的框的识别置信度</source>
        <translation>The recogniser&apos;s confidence in the stored boxes</translation>
    </message>
</context>
</TS>
